// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/WindowPlatform.h"

#include <cstdio>
#include <cstdlib>

#include <QRegularExpression>

namespace {

const WindowPlatform *failing = nullptr;
QtMessageHandler previousHandler = nullptr;

// The Debian package that ships each of Qt's platform plugins; empty for a name Qt has none of.
QString packageOf(const QString &plugin)
{
    if (plugin.startsWith(QLatin1String("wayland")))
        return QStringLiteral("qt6-wayland");
    static const QStringList basePlugins = {
        QStringLiteral("xcb"),     QStringLiteral("eglfs"),        QStringLiteral("linuxfb"),
        QStringLiteral("minimal"), QStringLiteral("minimalegl"),   QStringLiteral("offscreen"),
        QStringLiteral("vnc"),     QStringLiteral("vkkhrdisplay"),
    };
    return basePlugins.contains(plugin) ? QStringLiteral("qt6-qpa-plugins") : QString();
}

void reportFailure(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtFatalMsg && failing &&
        message.contains(QLatin1String("no Qt platform plugin could be initialized"))) {
        const QByteArray told =
            (QStringLiteral("tarnbytool: ") + failing->adviceFor(message) + QLatin1Char('\n'))
                .toLocal8Bit();
        std::fwrite(told.constData(), 1, size_t(told.size()), stderr);
        std::fflush(stderr);
        std::_Exit(NoWindowStatus);
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

WindowPlatform::WindowPlatform(const QStringList &arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == QLatin1String("-platform") || argument == QLatin1String("--platform"))
            m_argument = arguments.value(i + 1);
        else if (argument.startsWith(QLatin1String("-platform=")) ||
                 argument.startsWith(QLatin1String("--platform=")))
            m_argument = argument.section(QLatin1Char('='), 1);
    }
}

void WindowPlatform::chooseDefault() const
{
    if (m_argument.isEmpty() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "wayland;xcb");
}

void WindowPlatform::installFailureReport(const WindowPlatform &platform)
{
    failing = &platform;
    previousHandler = qInstallMessageHandler(reportFailure);
}

QStringList WindowPlatform::requested() const
{
    QString names = m_argument;
    if (names.isEmpty())
        names = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (names.isEmpty())
        names = QStringLiteral("xcb");
    QStringList plugins;
    // "wayland:option=value;xcb": a plugin's options follow its name.
    for (const QString &name : names.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        plugins << name.section(QLatin1Char(':'), 0, 0).trimmed();
    return plugins;
}

QString WindowPlatform::adviceFor(const QString &qtMessage) const
{
    static const QRegularExpression availableList(
        QStringLiteral("Available platform plugins are: ([^\\n]*?)\\.?\\s*$"));
    QStringList available;
    if (const QRegularExpressionMatch found = availableList.match(qtMessage); found.hasMatch()) {
        for (const QString &name : found.captured(1).split(QLatin1Char(','), Qt::SkipEmptyParts))
            available << name.trimmed();
    }
    const QStringList plugins = requested();
    for (const QString &plugin : plugins) {
        if (available.contains(plugin))
            continue;
        if (packageOf(plugin).isEmpty())
            return QStringLiteral("cannot show a window: Qt has no platform plugin \"%1\" (the "
                                  "installed ones: %2).")
                .arg(plugin, available.join(QStringLiteral(", ")));
        return QStringLiteral("cannot show a window: Qt's platform plugin \"%1\" is not "
                              "installed. Install the package %2.")
            .arg(plugin, packageOf(plugin));
    }
    return QStringLiteral("cannot show a window: no display answers (DISPLAY: \"%1\", "
                          "WAYLAND_DISPLAY: \"%2\"). Start it in a desktop session, or with "
                          "-platform offscreen to run without one.")
        .arg(qEnvironmentVariable("DISPLAY"), qEnvironmentVariable("WAYLAND_DISPLAY"));
}
