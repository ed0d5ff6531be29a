// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/basestation/WireText.h"

#include <algorithm>

#include <QStringDecoder>

QString textFromWire(const QByteArray &wire)
{
    // Most names are ASCII: read as such without a decoder (a report may hold 900,000).
    if (std::all_of(wire.cbegin(), wire.cend(), [](char c) { return uchar(c) < 0x80; }))
        return QString::fromLatin1(wire);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(wire);
    return decoder.hasError() ? QString::fromLatin1(wire) : text;
}

QList<QByteArray> wireFormsOf(const QString &text)
{
    QList<QByteArray> forms{text.toUtf8()};
    const QByteArray latin1 = text.toLatin1();
    if (latin1 != forms.first() && textFromWire(latin1) == text)
        forms.append(latin1);
    return forms;
}
