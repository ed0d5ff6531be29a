// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CommandLine.h"

#include <cstdio>

#include <QCoreApplication>
#include <QFileInfo>

namespace {

// Converts to the local 8-bit encoding and flushes at once, so the text is out before the program
// goes on to end.
void print(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

// The options Qt's application classes take for themselves, with and without a value.
const QStringList QtOptionsWithValue = {
    QStringLiteral("platform"),        QStringLiteral("platformpluginpath"),
    QStringLiteral("platformtheme"),   QStringLiteral("plugin"),
    QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowicon"),
    QStringLiteral("qwindowtitle"),    QStringLiteral("session"),
    QStringLiteral("display"),         QStringLiteral("name"),
    QStringLiteral("title"),           QStringLiteral("visual"),
    QStringLiteral("geometry"),        QStringLiteral("style"),
    QStringLiteral("stylesheet"),      QStringLiteral("qmljsdebugger"),
};
// Kept apart from the list above because the argument after one of these is not its value and must
// stay.
const QStringList QtSwitches = {
    QStringLiteral("reverse"), QStringLiteral("widgetcount"), QStringLiteral("nograb"),
    QStringLiteral("dograb"),  QStringLiteral("sync"),        QStringLiteral("testability"),
};

} // namespace

// Walks the list once, dropping Qt's options together with their values: "tarnbytool -style fusion
// --settings x.ini" becomes "tarnbytool --settings x.ini".
QStringList CommandLine::withoutQtOptions(const QStringList &arguments)
{
    QStringList ours;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        // The first entry is the program's name, which the parser expects and skips, so it stays
        // whatever it looks like.
        if (i == 0 || !argument.startsWith(QLatin1Char('-'))) {
            ours << argument;
            continue;
        }
        // After "--" nothing is an option any more, so the rest is kept as it is, the marker
        // included.
        if (argument == QStringLiteral("--")) {
            ours << arguments.mid(i);
            break;
        }
        // Qt reads "--style" as "-style" too.
        QString name = argument.mid(argument.startsWith(QStringLiteral("--")) ? 2 : 1);
        // Must be read before the name is cut at the "=": "style=fusion" carries its value along,
        // while a bare "style" has it in the next argument.
        const bool hasValue = name.contains(QLatin1Char('='));
        name = name.section(QLatin1Char('='), 0, 0);
        if (QtSwitches.contains(name))
            continue;
        if (QtOptionsWithValue.contains(name)) {
            // Skips the value too. If the option came last, the index just passes the end and the
            // loop stops.
            if (!hasValue)
                ++i;
            continue;
        }
        ours << argument;
    }
    return ours;
}

QString programVersion()
{
    // TARNBY_VERSION has to be defined as a string literal, since QStringLiteral accepts nothing
    // else.
    return QStringLiteral(TARNBY_VERSION);
}

CommandLine::CommandLine()
    : m_helpOption(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                   QStringLiteral("Show this help and exit.")),
      m_versionOption(QStringList{QStringLiteral("v"), QStringLiteral("version")},
                      QStringLiteral("Show the version and exit.")),
      m_basestationOption(QStringLiteral("basestation"),
                          QStringLiteral("Use the basestation HOST for this run; the settings "
                                         "file keeps its own address."),
                          QStringLiteral("HOST")),
      m_settingsOption(QStringLiteral("settings"),
                       QStringLiteral("Read and write the settings file FILE instead of the "
                                      "usual one."),
                       QStringLiteral("FILE")),
      m_whoOption(QStringLiteral("who"),
                  QStringLiteral("Check each favourite basestation once and print its state, "
                                 "member count and the watched friends on it; exit status 0 "
                                 "when every favourite answered, 1 when some did not.")),
      m_jsonOption(QStringLiteral("json"), QStringLiteral("With --who: print one JSON document."))
{
    m_parser.setApplicationDescription(
        QStringLiteral("Shows the channels and members of a voice-chat basestation and starts "
                       "your games with them."));
    m_parser.addOptions({m_helpOption, m_versionOption, m_basestationOption, m_settingsOption,
                         m_whoOption, m_jsonOption});
}

CommandLine::Outcome CommandLine::parse(const QStringList &arguments)
{
    m_mistake.clear();
    if (!m_parser.parse(arguments)) {
        m_mistake = m_parser.errorText();
        return Outcome::Mistake;
    }
    if (m_parser.isSet(m_helpOption))
        return Outcome::ShowHelp;
    if (m_parser.isSet(m_versionOption))
        return Outcome::ShowVersion;
    if (const QStringList extra = m_parser.positionalArguments(); !extra.isEmpty()) {
        m_mistake = QStringLiteral("Unexpected argument '%1'.").arg(extra.constFirst());
        return Outcome::Mistake;
    }
    if (m_parser.isSet(m_jsonOption) && !m_parser.isSet(m_whoOption)) {
        m_mistake = QStringLiteral("--json goes with --who.");
        return Outcome::Mistake;
    }
    if (m_parser.isSet(m_whoOption)) {
        // --who checks the favourites, not one basestation.
        if (m_parser.isSet(m_basestationOption)) {
            m_mistake = QStringLiteral("--basestation does not go with --who.");
            return Outcome::Mistake;
        }
        return Outcome::Who;
    }
    return Outcome::Run;
}

int CommandLine::finish(Outcome outcome) const
{
    switch (outcome) {
    case Outcome::ShowHelp:
        print(stdout, m_parser.helpText());
        return 0;
    case Outcome::ShowVersion:
        print(stdout, QCoreApplication::applicationName() + QLatin1Char(' ') +
                          QCoreApplication::applicationVersion() + QLatin1Char('\n'));
        return 0;
    case Outcome::Mistake:
        print(stderr, QCoreApplication::applicationName() + QStringLiteral(": ") + m_mistake +
                          QStringLiteral("\n\n") + m_parser.helpText());
        return 2;
    case Outcome::Run:
    case Outcome::Who:
        break;
    }
    return 0;
}

// No value means the option was absent, which differs from an empty host. If the option is
// repeated, the last value counts.
std::optional<QString> CommandLine::basestation() const
{
    if (!m_parser.isSet(m_basestationOption))
        return std::nullopt;
    return m_parser.value(m_basestationOption);
}

QString CommandLine::settingsPath() const
{
    if (!m_parser.isSet(m_settingsOption))
        return {};
    // A relative path is resolved against the working directory at the time of this call.
    return QFileInfo(m_parser.value(m_settingsOption)).absoluteFilePath();
}

bool CommandLine::whoAsJson() const
{
    return m_parser.isSet(m_jsonOption);
}
