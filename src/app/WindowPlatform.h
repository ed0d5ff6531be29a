// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// The status the program ends with where no window can be shown: no display answers, or the
// platform plugin it needs is not installed. The manual page documents it.
constexpr int NoWindowStatus = 3;

// Which of Qt's platform plugins the program asks for, and what to tell the user when none of
// them starts. Qt's own message ("Reinstalling the application may fix this problem") names
// neither the package nor the display.
class WindowPlatform final
{
public:
    // arguments: the command line as given; the environment is read as it is now.
    explicit WindowPlatform(const QStringList &arguments);

    // In a Wayland session with nothing asked, native Wayland first, X (XWayland) after.
    void chooseDefault() const;
    // Reports Qt's fatal platform failure in the user's terms and ends the process; other
    // messages go on to the usual handler.
    static void installFailureReport(const WindowPlatform &platform);

    // Public for the message handler: the text told for Qt's fatal message.
    QString adviceFor(const QString &qtMessage) const;

private:
    QStringList requested() const;

    QString m_argument;
};
