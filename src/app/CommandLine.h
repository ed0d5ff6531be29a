// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

// The version the program reports, from the build.
QString programVersion();

// The program's options: --help, --version, --basestation HOST, --settings FILE, --who and
// --json. Anything else is a mistake that prints the usage and ends with status 2.
class CommandLine final
{
public:
    enum class Outcome
    {
        Run,
        ShowHelp,
        ShowVersion,
        Who, // check the favourites once and print what they said; needs no display
        Mistake
    };

    CommandLine();

    Outcome parse(const QStringList &arguments);
    // The arguments less the options Qt's application classes take (-platform NAME, -style
    // NAME, -reverse, ...): what parse() is given before any display is opened.
    static QStringList withoutQtOptions(const QStringList &arguments);
    // Prints what outcome asks for (help and version on standard output, a mistake with the
    // usage on standard error) and returns the exit status. Not for Outcome::Run.
    int finish(Outcome outcome) const;

    // The basestation for this run only, when given.
    std::optional<QString> basestation() const;
    // The settings file given, as an absolute path; empty when none was given.
    QString settingsPath() const;
    // --who as one JSON document.
    bool whoAsJson() const;

private:
    QCommandLineParser m_parser;
    QCommandLineOption m_helpOption;
    QCommandLineOption m_versionOption;
    QCommandLineOption m_basestationOption;
    QCommandLineOption m_settingsOption;
    QCommandLineOption m_whoOption;
    QCommandLineOption m_jsonOption;
    QString m_mistake;
};
