// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

class QAction;
class QDialog;
class QMainWindow;
class QMenuBar;

// Where the program keeps what it keeps, as the About box tells it.
struct KeptFiles
{
    QString settings;
    // Where saves go, when that is not where the settings are read now.
    QString settingsSavedTo;
    QString keyFile;
    QString history;
};

// The Help menu: Keyboard Shortcuts lists every key the window answers, About TarnbyTool the
// version, the licence, where the settings and history are kept, and the Qt in use.
class HelpMenu final : public QObject
{
    Q_OBJECT

public:
    HelpMenu(QMainWindow &window, QMenuBar &menuBar, const KeptFiles &files);

    QDialog *aboutDialog();
    QDialog *shortcutsDialog();
    // The window's keys as shown: the key's text and what it does, in menu order.
    QList<std::pair<QString, QString>> shortcuts() const;

private:
    void showAbout();
    void showShortcuts();
    QString aboutText() const;

    QMainWindow &m_window;
    KeptFiles m_files;
    QDialog *m_about = nullptr;
    QDialog *m_shortcuts = nullptr;
};
