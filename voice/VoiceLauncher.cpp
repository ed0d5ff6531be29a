#include "voice/VoiceLauncher.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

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

// Splits an Exec value into its words by the desktop entry quoting rules; field codes
// (%u, %f, ...) are dropped and "%%" is a percent sign.
QStringList splitDesktopExec(const QString &exec)
{
    QStringList words;
    QString word;
    bool inWord = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted) {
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
        } else if (c == QLatin1Char('%') && i + 1 < exec.size()) {
            if (exec.at(++i) == QLatin1Char('%')) {
                word += QLatin1Char('%');
                inWord = true;
            }
        } else {
            word += c;
            inWord = true;
        }
    }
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

// The program a desktop entry starts, or empty when the entry is hidden or its program is
// not installed (the desktop ignores such an entry too).
QString programOfDesktopEntry(const QString &entryPath)
{
    QFile file(entryPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QString tryExec;
    QString exec;
    bool hidden = false;
    bool inMainGroup = false;
    bool seenTryExec = false;
    bool seenExec = false;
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
        const QString value = unescapeDesktopString(line.mid(equals + 1).trimmed());
        // A key given twice is an error in the file; the first one counts.
        if (key == QLatin1String("TryExec") && !seenTryExec) {
            tryExec = value;
            seenTryExec = true;
        } else if (key == QLatin1String("Exec") && !seenExec) {
            exec = value;
            seenExec = true;
        } else if (key == QLatin1String("Hidden")) {
            hidden = value == QLatin1String("true");
        }
    }
    if (hidden)
        return {};
    if (!tryExec.isEmpty())
        return executableFile(tryExec);
    return executableFile(splitDesktopExec(exec).value(0));
}

} // namespace

QString JoinVoiceArguments(const QString &address, const QString &channel, const QString &password)
{
    const QString name = channel == QLatin1String("DEFAULT") ? QString() : channel;
    return QLatin1String("/join1 ") + address + QLatin1Char('/') + name + QLatin1Char(' ') +
           password;
}

QString ChannelNameOfNode(const QString &nodeText)
{
    return nodeText.mid(1);
}

QString LocateVoiceClient()
{
    const QString entry = QStandardPaths::locate(QStandardPaths::ApplicationsLocation,
                                                 clientName + QLatin1String(".desktop"));
    if (!entry.isEmpty()) {
        const QString program = programOfDesktopEntry(entry);
        if (!program.isEmpty())
            return program;
    }
    return QStandardPaths::findExecutable(clientName);
}

LaunchResult StartVoiceClient(const QString &arguments)
{
    const QString program = LocateVoiceClient();
    if (program.isEmpty())
        return LaunchResult::failure(clientName, QStringLiteral("no voice client installed"));
    // The path is the program as it stands, blanks and all. The client's window is not asked
    // to start hidden: a Linux process start has no such request.
    return StartDetachedProgram(program, QProcess::splitCommand(arguments));
}

LaunchResult JoinVoiceChannel(const QString &address, const QString &channel,
                              const QString &password)
{
    return StartVoiceClient(JoinVoiceArguments(address, channel, password));
}
