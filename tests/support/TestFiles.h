// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// Whole-file reads and writes for tests that check files byte for byte.
bool writeFileBytes(const QString &path, const QByteArray &bytes);
// Empty when the file cannot be read.
QByteArray readFileBytes(const QString &path);
