// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/text/OutsideText.h"

namespace {

constexpr char16_t FirstStrongIsolate = 0x2068;
constexpr char16_t PopDirectionalIsolate = 0x2069;

QChar placeholder(QChar c)
{
    const char16_t code = c.unicode();
    if (code < 0x20)
        return QChar(char16_t(0x2400 + code)); // the Control Pictures block: NUL is U+2400
    if (code == 0x7F)
        return QChar(char16_t(0x2421));
    if ((code >= 0x80 && code <= 0x9F) || code == 0x2028 || code == 0x2029)
        return QChar::ReplacementCharacter;
    return c;
}

bool isIsolateStart(char16_t code)
{
    return code >= 0x2066 && code <= 0x2068;
}

} // namespace

namespace OutsideText {

QString visible(const QString &text)
{
    QString shown = text;
    for (QChar &c : shown)
        c = placeholder(c);
    return shown;
}

QString isolated(const QString &text)
{
    // An isolate the name leaves open is closed inside ours, and a closing one it has too many
    // is dropped: either would end our isolate early and let the name reorder our words.
    // Embeddings and overrides end with the isolate that holds them.
    QString result;
    result.reserve(text.size() + 2);
    result += QChar(FirstStrongIsolate);
    int open = 0;
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (isIsolateStart(code)) {
            ++open;
        } else if (code == PopDirectionalIsolate) {
            if (open == 0)
                continue;
            --open;
        }
        result += placeholder(c);
    }
    result += QString(open, QChar(PopDirectionalIsolate));
    result += QChar(PopDirectionalIsolate);
    return result;
}

QString bounded(const QString &text, qsizetype length)
{
    if (text.size() <= length || length < 1)
        return text;
    qsizetype cut = length - 1;
    // Never half of a surrogate pair.
    if (cut > 0 && text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + QChar(char16_t(0x2026));
}

QString escaped(const QString &plain)
{
    return plain.toHtmlEscaped();
}

QString richText(const QString &plain)
{
    // An opening tag makes the guess certain; pre-wrap keeps runs of blanks as they are.
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + escaped(plain) +
           QStringLiteral("</p>");
}

} // namespace OutsideText
