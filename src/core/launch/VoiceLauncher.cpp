// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/launch/VoiceLauncher.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QStringList>

#include "core/launch/WindowsCommandLine.h"

namespace {

const QLatin1String clientName("quillet");

// Resolves the escapes of a desktop entry string value. Unknown escapes stay as they are:
// the Exec field's own quoting reads them next.
QString unescapeDesktopString(const QString &value)
{
    QString result;
    result.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            result += c;
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's':
            result += QLatin1Char(' ');
            break;
        case 'n':
            result += QLatin1Char('\n');
            break;
        case 't':
            result += QLatin1Char('\t');
            break;
        case 'r':
            result += QLatin1Char('\r');
            break;
        case '\\':
            result += QLatin1Char('\\');
            break;
        default:
            result += c;
            result += next;
        }
    }
    return result;
}

struct DesktopEntry
{
    QString path;
    QString exec;
    QString tryExec;
    QString name;
    QString icon;
    bool hidden = false;
};

// Splits an Exec value (its string escapes already resolved) into words by the desktop entry
// rules: blanks separate words, double quotes group them, and inside quotes a backslash
// escapes '"', '`', '$' and '\'. Field codes are expanded: %% is a percent sign, %c the
// name, %k the entry's path, %i "--icon" and the icon; the file and URL codes give nothing,
// since the client is handed no files, and so do the deprecated ones. A word made of
// codes that give nothing is dropped. Empty when the value is invalid: an unclosed quote or
// an unknown field code, which the rules forbid to run.
std::optional<QStringList> splitDesktopExec(const DesktopEntry &entry)
{
    const QString &exec = entry.exec;
    QStringList words;
    QString word;
    bool inWord = false;
    bool quoted = false;
    const auto append = [&](const QString &text) {
        word += text;
        inWord = inWord || !text.isEmpty();
    };
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (c == QLatin1Char('%')) {
            if (++i == exec.size())
                return std::nullopt;
            switch (exec.at(i).unicode()) {
            case '%':
                append(QStringLiteral("%"));
                break;
            case 'c':
                append(entry.name);
                break;
            case 'k':
                append(entry.path);
                break;
            case 'i':
                if (!entry.icon.isEmpty()) {
                    if (inWord)
                        words += word;
                    words += QStringLiteral("--icon");
                    word = entry.icon;
                    inWord = true;
                }
                break;
            case 'f':
            case 'F':
            case 'u':
            case 'U':
            case 'd':
            case 'D':
            case 'n':
            case 'N':
            case 'v':
            case 'm':
                break;
            default:
                return std::nullopt;
            }
        } else if (quoted) {
            if (c == QLatin1Char('"')) {
                quoted = false;
            } else if (c == QLatin1Char('\\') && i + 1 < exec.size() &&
                       QStringLiteral("\"`$\\").contains(exec.at(i + 1))) {
                word += exec.at(++i);
            } else {
                word += c;
            }
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')) {
            if (inWord)
                words += word;
            word.clear();
            inWord = false;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            inWord = true;
        } else {
            append(QString(c));
        }
    }
    if (quoted)
        return std::nullopt;
    if (inWord)
        words += word;
    return words;
}

// An absolute path, or a name looked up on PATH; empty unless it is an executable file.
QString executableFile(const QString &program)
{
    if (program.isEmpty())
        return {};
    if (!program.contains(QLatin1Char('/')))
        return QStandardPaths::findExecutable(program);
    const QFileInfo info(program);
    if (info.isAbsolute() && info.isFile() && info.isExecutable())
        return program;
    return {};
}

std::optional<DesktopEntry> readDesktopEntry(const QString &entryPath)
{
    QFile file(entryPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    DesktopEntry entry;
    entry.path = entryPath;
    QSet<QString> seen;
    bool inMainGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // The main group comes first; action groups after it have Exec keys of their own.
            if (inMainGroup)
                break;
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!inMainGroup || equals < 0)
            continue;
        const QString key = line.left(equals).trimmed();
        // A key given twice is an error in the file; the first one counts.
        if (seen.contains(key))
            continue;
        seen.insert(key);
        const QString value = unescapeDesktopString(line.mid(equals + 1).trimmed());
        if (key == QLatin1String("Exec"))
            entry.exec = value;
        else if (key == QLatin1String("TryExec"))
            entry.tryExec = value;
        else if (key == QLatin1String("Name"))
            entry.name = value;
        else if (key == QLatin1String("Icon"))
            entry.icon = value;
        else if (key == QLatin1String("Hidden"))
            entry.hidden = value == QLatin1String("true");
    }
    return entry;
}

// What a desktop entry starts, or empty when the entry is not usable: hidden, its TryExec
// program not installed, its Exec invalid or naming a program that is not installed (the
// desktop ignores such an entry too). TryExec only decides this; Exec names what runs.
std::optional<VoiceClientCommand> commandOfDesktopEntry(const QString &entryPath)
{
    const auto entry = readDesktopEntry(entryPath);
    if (!entry || entry->hidden)
        return std::nullopt;
    if (!entry->tryExec.isEmpty() && executableFile(entry->tryExec).isEmpty())
        return std::nullopt;
    const auto words = splitDesktopExec(*entry);
    if (!words || words->isEmpty())
        return std::nullopt;
    const QString program = executableFile(words->first());
    if (program.isEmpty())
        return std::nullopt;
    return VoiceClientCommand{program, words->mid(1)};
}

} // namespace

QString voiceJoinArguments(const QString &address, const QString &channel, const QString &password)
{
    const QString name = channel == QLatin1String("DEFAULT") ? QString() : channel;
    return QLatin1String("/join1 ") + address + QLatin1Char('/') + name + QLatin1Char(' ') +
           password;
}

QString channelNameOfNode(const QString &nodeText)
{
    return nodeText.mid(1);
}

std::optional<VoiceClientCommand> locateVoiceClient()
{
    const QString entry = QStandardPaths::locate(QStandardPaths::ApplicationsLocation,
                                                 clientName + QLatin1String(".desktop"));
    if (!entry.isEmpty()) {
        if (auto command = commandOfDesktopEntry(entry))
            return command;
    }
    const QString program = QStandardPaths::findExecutable(clientName);
    if (program.isEmpty())
        return std::nullopt;
    return VoiceClientCommand{program, {}};
}

LaunchResult startVoiceClient(const QString &arguments)
{
    const auto client = locateVoiceClient();
    if (!client)
        return LaunchResult::failure(clientName, QStringLiteral("no voice client installed"));
    // The client's window is not asked to start hidden: a Linux process start has no such
    // request. On Windows the client would read our text with its runtime's rules.
    return startDetachedProgram(client->program,
                                client->arguments + splitWindowsArguments(arguments));
}

LaunchResult joinVoiceChannel(const QString &address, const QString &channel,
                              const QString &password)
{
    return startVoiceClient(voiceJoinArguments(address, channel, password));
}
