// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QStringList>

class QLabel;
class QStatusBar;

// The status bar's one voice. A message of the program's own stays until the next one; the
// hint of what the pointer rests on shows only while nothing else is to be said; while a refresh
// shows its progress, messages wait and are all shown when it ends, none hiding another.
class StatusMessages final : public QObject
{
    Q_OBJECT

public:
    // tallestHint sets the height of the bar's text: the bar itself paints one line, which
    // would cut a hint of two.
    StatusMessages(QStatusBar &bar, const QString &tallestHint, QObject *parent = nullptr);

    // A message of the program's own.
    void show(const QString &text);
    // More of the same message: added to the program's own message the bar shows, if any.
    void append(const QString &text);
    // What a refresh is doing; messages wait until endProgress. Until the first progress has
    // ended, messages wait too: the first refresh would cover them at once.
    void showProgress(const QString &text);
    // The progress ends: the bar shows the messages that waited, or nothing.
    void endProgress();
    // The pointer's hint; an empty one ends it.
    void showHint(const QString &hint);

private:
    void display(const QString &text);

    QStatusBar &m_bar;
    QLabel *m_text = nullptr;
    bool m_busy = true;
    // The program's own message the bar shows; empty while it shows a hint or nothing.
    QString m_message;
    QStringList m_waiting;
};

// What the status bar says of a basestation that could not be asked, and why.
QString noAnswerText(const QString &address, quint16 port, const QString &reason);
