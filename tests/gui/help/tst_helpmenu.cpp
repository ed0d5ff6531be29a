// SPDX-License-Identifier: GPL-3.0-or-later
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTreeWidget>
#include <QtTest>

#include "gui/MainWindow.h"
#include "gui/help/HelpMenu.h"
#include "tests/support/CannedReplies.h"
#include "tests/support/LoopbackBasestation.h"

namespace {

// The key a menu item's text marks with '&', lower case; 0 without one ("&&" is a plain '&').
QChar mnemonicOf(const QString &text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&'))
            continue;
        if (text[i + 1] != QLatin1Char('&'))
            return text[i + 1].toLower();
        ++i;
    }
    return QChar();
}

// Every item of menu and of its submenus, as "Menu > Item", that has no mnemonic or shares
// one with another item of the same menu.
void findMissingMnemonics(const QString &where, const QMenu &menu, QStringList &faults)
{
    QHash<QChar, QString> taken;
    const QList<QAction *> actions = menu.actions();
    for (const QAction *action : actions) {
        if (action->isSeparator() || !action->isVisible())
            continue;
        const QString name = where + QStringLiteral(" > ") + action->text();
        const QChar key = mnemonicOf(action->text());
        if (key.isNull())
            faults << name + QStringLiteral(": no mnemonic");
        else if (taken.contains(key))
            faults << name + QStringLiteral(": shares its mnemonic with ") + taken[key];
        else
            taken.insert(key, action->text());
        if (action->menu())
            findMissingMnemonics(name, *action->menu(), faults);
    }
}

} // namespace

// The Help menu and the keys of the window, as a new user meets them.
class TestHelpMenu final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void everyMenuItemHasItsMnemonic();
    void shortcutsListEveryKey();
    void aboutTellsVersionLicenceFilesAndQt();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<LoopbackBasestation> m_server;
    std::unique_ptr<MainWindow> m_window;
};

void TestHelpMenu::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    const QString settings = m_dir->filePath(QStringLiteral("tarnbytool.ini"));
    // Two recent basestations, so that their menu has entries to mark.
    QFile file(settings);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[recent-basestations]\n0=127.0.0.1\n1=a&b.example\n");
    file.close();
    m_server = std::make_unique<LoopbackBasestation>();
    m_server->setResponse(StatusPath, statusReport({"channelcount 0"}));
    m_window = std::make_unique<MainWindow>(settings);
    m_window->setBasestationPort(m_server->port());
    QSignalSpy finished(m_window.get(), &MainWindow::refreshFinished);
    m_window->show();
    QVERIFY(finished.wait(10000));
}

void TestHelpMenu::cleanup()
{
    m_window.reset();
    m_server.reset();
    m_dir.reset();
}

void TestHelpMenu::everyMenuItemHasItsMnemonic()
{
    QStringList faults;
    QHash<QChar, QString> menuKeys;
    const QList<QAction *> menus = m_window->menuBar()->actions();
    for (const QAction *menu : menus) {
        const QChar key = mnemonicOf(menu->text());
        if (key.isNull() || menuKeys.contains(key))
            faults << menu->text() + QStringLiteral(": no mnemonic of its own");
        menuKeys.insert(key, menu->text());
        // Menus fill some of their items as they open.
        Q_EMIT menu->menu()->aboutToShow();
        findMissingMnemonics(menu->text(), *menu->menu(), faults);
    }
    // The tree's popup menu, open on a member so that every item is there.
    QMenu *popup = m_window->channelMenu();
    Q_EMIT popup->aboutToShow();
    findMissingMnemonics(QStringLiteral("popup"), *popup, faults);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));

    // An address's own '&' stays a plain character behind the entry's number.
    auto *recent = m_window->findChild<QMenu *>(QStringLiteral("recentBasestationsMenu"));
    QStringList entries;
    for (const QAction *entry : recent->actions())
        entries << entry->text();
    QCOMPARE(entries, (QStringList{"&1 127.0.0.1", "&2 a&&b.example"}));
}

void TestHelpMenu::shortcutsListEveryKey()
{
    auto *action = m_window->findChild<QAction *>(QStringLiteral("shortcutsAction"));
    QVERIFY(action);
    action->trigger();
    QDialog *dialog = m_window->helpMenu()->shortcutsDialog();
    QTRY_VERIFY(dialog->isVisible());
    auto *table = dialog->findChild<QTreeWidget *>(QStringLiteral("shortcutsTable"));
    QVERIFY(table);
    QStringList shown;
    for (int row = 0; row < table->topLevelItemCount(); ++row)
        shown << table->topLevelItem(row)->text(0) + QStringLiteral(" = ") +
                     table->topLevelItem(row)->text(1);

    // Every key of every action the window holds is listed, with the command it gives.
    QStringList missing;
    const QList<QAction *> actions = m_window->findChildren<QAction *>();
    int keys = 0;
    for (const QAction *each : actions) {
        for (const QKeySequence &key : each->shortcuts()) {
            ++keys;
            const QString row = key.toString(QKeySequence::NativeText) + QStringLiteral(" = ") +
                                QString(each->text()).remove(QLatin1Char('&'));
            if (!shown.contains(row))
                missing << row;
        }
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char('\n'))));
    // Options... has the desktop's own key where it has one.
    QVERIFY2(keys >= 7, qPrintable(shown.join(QLatin1Char('\n'))));
    for (const char *expected :
         {"F5 = Refresh", "Ctrl+F = Find...", "F3 = Find Next", "Shift+F3 = Find Previous",
          "Ctrl+Shift+F = Filter", "Ctrl+H = Activity...", "Ctrl+Q = Exit"})
        QVERIFY2(shown.contains(QLatin1String(expected)), expected);
    // Keys without a menu item: the tree's and the filter field's.
    for (const char *key : {"Return = ", "Ctrl+C = ", "Esc = "}) {
        QVERIFY2(std::any_of(shown.cbegin(), shown.cend(),
                             [key](const QString &row) { return row.startsWith(key); }),
                 key);
    }
}

void TestHelpMenu::aboutTellsVersionLicenceFilesAndQt()
{
    auto *action = m_window->findChild<QAction *>(QStringLiteral("aboutAction"));
    QVERIFY(action);
    QCOMPARE(action->text(), QStringLiteral("&About TarnbyTool"));
    action->trigger();
    QDialog *dialog = m_window->helpMenu()->aboutDialog();
    QTRY_VERIFY(dialog->isVisible());
    auto *label = dialog->findChild<QLabel *>(QStringLiteral("aboutText"));
    QVERIFY(label);
    QTextDocument document;
    document.setHtml(label->text());
    const QString text = document.toPlainText();
    for (const QString &expected :
         {QStringLiteral("TarnbyTool " TARNBY_VERSION),
          QStringLiteral("GNU General Public License, version 3 or (at your option) any later"),
          QStringLiteral("GPL-3.0-or-later"), m_dir->filePath(QStringLiteral("tarnbytool.ini")),
          QStringLiteral("/tarnbytool/password.key"),
          QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
              QStringLiteral("/tarnbytool/history.sqlite"),
          QStringLiteral("Qt ") + QString::fromLatin1(qVersion())})
        QVERIFY2(text.contains(expected),
                 qPrintable(expected + QStringLiteral(" not in: ") + text));
    // Closes with Esc, as a dialog does.
    QTest::keyClick(dialog, Qt::Key_Escape);
    QTRY_VERIFY(!dialog->isVisible());
}

QTEST_MAIN(TestHelpMenu)
#include "tst_helpmenu.moc"
