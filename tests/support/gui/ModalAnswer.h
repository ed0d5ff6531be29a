// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

#include <QApplication>
#include <QList>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QTimer>

// Answers the first modal dialog of type T that opens while it lives; any later one, or one the
// answer left open, is rejected so that a failing test cannot hang. count tells how many came.
template <typename T> class ModalAnswer final
{
public:
    explicit ModalAnswer(std::function<void(T *)> answer) : m_answer(std::move(answer))
    {
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            if (auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget())) {
                if (++count == 1)
                    m_answer(dialog);
                else
                    dialog->reject();
            }
        });
        m_timer.start(10);
    }
    int count = 0;

private:
    std::function<void(T *)> m_answer;
    QTimer m_timer;
};

// A message box as the user saw it.
struct ShownMessage
{
    QString title;
    QString text;
};

// Answers the first message box with OK, recording what it said into shown, as a user reading it
// would; later ones are rejected.
inline ModalAnswer<QMessageBox> *answerMessages(QList<ShownMessage> &shown)
{
    return new ModalAnswer<QMessageBox>([&shown](QMessageBox *box) {
        shown.append({box->windowTitle(), box->text()});
        box->button(QMessageBox::Ok)->click();
    });
}
