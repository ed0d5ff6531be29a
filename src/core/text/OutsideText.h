// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Names that come from outside (a basestation's name, its channels, its members' callsigns,
// addresses and the error texts that quote them) are text, never markup, and never change how
// the words of our own sentences around them are ordered. Every place that shows such a text
// takes it through one of these.
namespace OutsideText {

// The text with every control character (C0, DEL, C1, line and paragraph separators) shown as a
// visible placeholder, so that a name holding one is seen, not hidden or cut.
QString visible(const QString &text);

// The visible text set apart for direction (U+2068 ... U+2069), for a name inside a sentence of
// ours: a right-to-left override in it reorders the name only, never the words around it.
QString isolated(const QString &text);

// At most `length` characters: a longer text keeps its start and ends with an ellipsis.
QString bounded(const QString &text, qsizetype length);

// A plain text escaped for a place that reads markup (HTML or a notification's body).
QString escaped(const QString &plain);

// A plain text (ours, with outside names already made visible or isolated) as rich text that
// shows exactly that text, for places that guess whether a text is markup (tooltips).
QString richText(const QString &plain);

} // namespace OutsideText
