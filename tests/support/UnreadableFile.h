// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Makes a file unreadable to this process as a settings file restored with mode 0200 is, until
// the object goes. Modes do not stop root: as root, the process takes another user's effective
// id meanwhile, and the file's folder is opened to that user so that a save could replace the
// file as it would for its owner.
class UnreadableFile final
{
public:
    explicit UnreadableFile(const QString &path);
    ~UnreadableFile();
    UnreadableFile(const UnreadableFile &) = delete;
    UnreadableFile &operator=(const UnreadableFile &) = delete;

    // Empty when the file cannot be read now; else why the fixture failed.
    QString error() const { return m_error; }

private:
    QString m_path;
    QString m_error;
    bool m_switchedUser = false;
};
