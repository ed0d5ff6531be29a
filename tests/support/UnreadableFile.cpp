// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/UnreadableFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>

namespace {

// Takes away read permission for the object's lifetime. Root ignores permission bits, so a test
// run as root also switches to another effective user.
constexpr uid_t nobody = 65534;

} // namespace

UnreadableFile::UnreadableFile(const QString &path) : m_path(path)
{
    const QByteArray file = QFile::encodeName(path);
    if (::chmod(file.constData(), 0200) != 0) {
        m_error = QStringLiteral("chmod failed");
        return;
    }
    if (::geteuid() == 0) {
        // Opened to all while still root, so that the other user can work in the folder.
        const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
        if (::chmod(folder.constData(), 0777) != 0 || ::seteuid(nobody) != 0) {
            m_error = QStringLiteral("could not take another user's id");
            return;
        }
        m_switchedUser = true;
    }
    // Permission bits alone prove nothing, so reading is tried.
    QFile probe(path);
    if (probe.open(QIODevice::ReadOnly))
        m_error = QStringLiteral("the file can still be read");
}

UnreadableFile::~UnreadableFile()
{
    // Root comes back first, since the other user may not change the file's mode. This works
    // because only the effective id was switched.
    if (m_switchedUser && ::seteuid(0) != 0)
        qFatal("could not take back the root id");
    ::chmod(QFile::encodeName(m_path).constData(), 0600);
}
