// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/panels/StatusMessages.h"

#include <QLabel>
#include <QStatusBar>

// Shows one text at a time in the status bar, through a label fed by the bar's messageChanged
// signal. While m_busy is set, show and append collect messages in m_waiting and only progress is
// displayed; endProgress then shows what was collected, one message per line.
StatusMessages::StatusMessages(QStatusBar &bar, const QString &tallestHint, QObject *parent)
    : QObject(parent), m_bar(bar)
{
    // A label shows the message instead of the bar's own painting, wrapped.
    m_text = new QLabel(&m_bar);
    m_text->setObjectName(QStringLiteral("statusTextLabel"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setAutoFillBackground(true);
    // Where the bar itself would start its text.
    m_text->setContentsMargins(4, 0, 0, 0);
    m_text->setFixedHeight(
        m_text->fontMetrics()
            .boundingRect(QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX), 0, tallestHint)
            .height());
    m_bar.addPermanentWidget(m_text, 1);
    connect(&m_bar, &QStatusBar::messageChanged, m_text, &QLabel::setText);
}

QString noAnswerText(const QString &address, quint16 port, const QString &reason)
{
    return QObject::tr("No answer from %1:%2: %3").arg(address).arg(port).arg(reason);
}

void StatusMessages::show(const QString &text)
{
    if (m_busy) {
        if (!m_waiting.contains(text))
            m_waiting.append(text);
        return;
    }
    display(text);
}

void StatusMessages::append(const QString &text)
{
    if (m_busy) {
        show(text);
        return;
    }
    // "Saved" followed by "2 skipped" reads "Saved; 2 skipped".
    display(m_message.isEmpty() ? text : m_message + QStringLiteral("; ") + text);
}

void StatusMessages::showProgress(const QString &text)
{
    m_busy = true;
    display(text);
}

void StatusMessages::endProgress()
{
    m_busy = false;
    // With nothing waiting the text is empty, which also clears m_message and lets hints show
    // again.
    display(m_waiting.join(QLatin1Char('\n')));
    m_waiting.clear();
}

void StatusMessages::showHint(const QString &hint)
{
    if (m_busy || !m_message.isEmpty())
        return;
    // Does not go through display: m_message stays empty, so the next hint can replace this one.
    m_bar.showMessage(hint);
}

void StatusMessages::display(const QString &text)
{
    m_message = text;
    m_bar.showMessage(text);
}
