// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/help/HelpMenu.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// An action's text as a reader sees it: without its mnemonic marks.
QString plainText(const QAction *action)
{
    QString text = action->text();
    // A doubled ampersand stands for a real one, so it is parked as a control character while the
    // single marks are removed: "Save && E&xit" becomes "Save & Exit".
    text.replace(QLatin1String("&&"), QLatin1String("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// The menus' actions in the order a user meets them, submenus in place.
void collectActions(const QList<QAction *> &actions, QList<QAction *> &into)
{
    for (QAction *action : actions) {
        // An action shared by several menus is listed once, where it is first met. The check also
        // stops the recursion should a menu be reached again through its own submenus.
        if (action->isSeparator() || into.contains(action))
            continue;
        into << action;
        if (QMenu *menu = action->menu())
            collectActions(menu->actions(), into);
    }
}

// Makes an empty dialog with a Close button; the caller adds the content through
// insertAboveButtons(). Close has the reject role, so it arrives as rejected(). The dialog is then
// hidden, not deleted, which lets the callers keep their pointer and show it again.
QDialog *newDialog(QWidget *parent, const QString &objectName, const QString &title)
{
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(objectName);
    dialog->setWindowTitle(title);
    auto *layout = new QVBoxLayout(dialog);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return dialog;
}

void insertAboveButtons(QDialog *dialog, QWidget *content)
{
    // The cast holds only for dialogs from newDialog(), which sets a QVBoxLayout. Stretch 1 gives
    // the content the spare height, so the buttons keep theirs.
    static_cast<QVBoxLayout *>(dialog->layout())->insertWidget(0, content, 1);
}

} // namespace

HelpMenu::HelpMenu(QMainWindow &window, QMenuBar &menuBar, const KeptFiles &files)
    : QObject(&window), m_window(window), m_files(files)
{
    QMenu *help = menuBar.addMenu(tr("&Help"));
    help->setObjectName(QStringLiteral("helpMenu"));
    QAction *shortcuts = help->addAction(tr("&Keyboard Shortcuts"), this, &HelpMenu::showShortcuts);
    shortcuts->setObjectName(QStringLiteral("shortcutsAction"));
    shortcuts->setStatusTip(tr("List every key the window answers"));
    help->addSeparator();
    QAction *about = help->addAction(tr("&About TarnbyTool"), this, &HelpMenu::showAbout);
    about->setObjectName(QStringLiteral("aboutAction"));
    about->setStatusTip(tr("The version, the licence and where TarnbyTool keeps its files"));
    // On macOS this role moves the item into the application menu.
    about->setMenuRole(QAction::AboutRole);
}

QList<std::pair<QString, QString>> HelpMenu::shortcuts() const
{
    // Menu actions are gathered first, because their order sets the order of the rows.
    QList<QAction *> actions;
    collectActions(m_window.menuBar()->actions(), actions);
    // Actions of the window outside its menus (the tree's popup, the filter) follow.
    const QList<QAction *> others = m_window.findChildren<QAction *>();
    // findChildren() searches the whole object tree and so returns many menu actions again; those
    // already in the list are skipped.
    for (QAction *action : others) {
        if (!actions.contains(action))
            actions << action;
    }
    QList<std::pair<QString, QString>> rows;
    for (const QAction *action : std::as_const(actions)) {
        // Each key sequence gets its own row, so an action with two shortcuts appears twice and
        // one with none, such as a menu's title, not at all.
        const QList<QKeySequence> keys = action->shortcuts();
        for (const QKeySequence &key : keys)
            rows.append({key.toString(QKeySequence::NativeText), plainText(action)});
    }
    // Keys of the tree and the filter field that no menu holds.
    rows.append({QKeySequence(Qt::Key_Return).toString(QKeySequence::NativeText),
                 tr("Look up the selected member's address and port (or double-click it)")});
    rows.append({QKeySequence(QKeySequence::Copy).toString(QKeySequence::NativeText),
                 tr("Copy the selected channel's or member's name (in the tree)")});
    rows.append({QKeySequence(Qt::Key_Escape).toString(QKeySequence::NativeText),
                 tr("Close the filter and show everything again (in the filter field)")});
    return rows;
}

QDialog *HelpMenu::shortcutsDialog()
{
    // The dialog and its empty table are made once, and the window owns them. Only the rows are
    // renewed at later openings.
    if (!m_shortcuts) {
        m_shortcuts =
            newDialog(&m_window, QStringLiteral("shortcutsDialog"), tr("Keyboard Shortcuts"));
        auto *table = new QTreeWidget(m_shortcuts);
        table->setObjectName(QStringLiteral("shortcutsTable"));
        table->setHeaderLabels({tr("Key"), tr("Command")});
        table->setRootIsDecorated(false);
        table->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
        insertAboveButtons(m_shortcuts, table);
        m_shortcuts->resize(520, 420);
    }
    // Built as it opens: parts add their keys after the window is made.
    auto *table = m_shortcuts->findChild<QTreeWidget *>(QStringLiteral("shortcutsTable"));
    // Without this, each opening would add the whole list again below the old one.
    table->clear();
    const QList<std::pair<QString, QString>> rows = shortcuts();
    for (const auto &[key, command] : rows)
        table->addTopLevelItem(new QTreeWidgetItem(table, {key, command}));
    return m_shortcuts;
}

void HelpMenu::showShortcuts()
{
    QDialog *dialog = shortcutsDialog();
    // show() doesn't block, so the window stays usable beside the dialog. The two calls after it
    // bring forward a dialog that is already open behind other windows.
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

QString HelpMenu::aboutText() const
{
    // The paths go into rich text, where a file name containing < or & would otherwise be read as
    // markup.
    const auto path = [](const QString &file) {
        return file.toHtmlEscaped();
    };
    QString settings = path(m_files.settings);
    // The second path is added only when it tells something new: it must be set and differ from
    // the one read.
    if (!m_files.settingsSavedTo.isEmpty() && m_files.settingsSavedTo != m_files.settings)
        settings += tr(" (saved to %1)").arg(path(m_files.settingsSavedTo));
    return tr("<h3>TarnbyTool %1</h3>"
              "<p>See who is on a voice-chat basestation and start games with them.</p>"
              "<p>TarnbyTool is free software: you can redistribute it and/or modify it under the "
              "terms of the GNU General Public License, version 3 or (at your option) any later "
              "version (GPL-3.0-or-later). It comes with ABSOLUTELY NO WARRANTY.</p>"
              "<p><b>Settings:</b> %2<br><b>Password key:</b> the desktop's keyring, or %3 "
              "where there is none<br><b>History:</b> %4</p>"
              "<p>Qt %5 (built with Qt %6)</p>")
        .arg(QStringLiteral(TARNBY_VERSION), settings, path(m_files.keyFile), path(m_files.history),
             QString::fromLatin1(qVersion()), QStringLiteral(QT_VERSION_STR));
}

QDialog *HelpMenu::aboutDialog()
{
    // The text is set only when the dialog is first made, which suffices because m_files isn't
    // changed after construction.
    if (!m_about) {
        m_about = newDialog(&m_window, QStringLiteral("aboutDialog"), tr("About TarnbyTool"));
        auto *text = new QLabel(aboutText(), m_about);
        text->setObjectName(QStringLiteral("aboutText"));
        text->setWordWrap(true);
        text->setTextFormat(Qt::RichText);
        // Lets the reader select and copy the paths.
        text->setTextInteractionFlags(Qt::TextBrowserInteraction);
        insertAboveButtons(m_about, text);
        // Only the width is fixed; the height follows the size hint, so this comes after the label
        // is in the layout.
        m_about->resize(480, m_about->sizeHint().height());
    }
    return m_about;
}

void HelpMenu::showAbout()
{
    QDialog *dialog = aboutDialog();
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}
