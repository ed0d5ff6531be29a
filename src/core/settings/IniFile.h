// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include "core/Result.h"

// An INI file held in memory, read as the Windows profile functions read it: CR, LF and any run
// of them end a line; section and key names compare case-insensitively (ASCII letters only);
// only the first copy of a section that stands twice counts; a section's keys come in file order
// (duplicates included) and a read takes the first occurrence; blanks, tabs, form feeds, vertical
// tabs and ^Z around names and values are not part of them. A write replaces the first occurrence
// in place or adds the key after the last key of the section's first copy (a missing section at
// the end of the file). Lines that no write touches are written back byte for byte. Text is UTF-8;
// bytes that are not are Windows-1252, and a file that holds such bytes gets its new text in
// Windows-1252 too. Changes reach the disk only through save(), which replaces the file
// atomically.
class IniFile final
{
public:
    // Reads the file; a missing or unreadable file is an empty one. Nothing is created.
    explicit IniFile(const QString &path);
    // The same, but a file that is there and cannot be read fails with "Unable to read <full
    // path>: <reason>": whoever saves what it read would write over what it could not see.
    static Result<IniFile> open(const QString &path);

    QString path() const { return m_path; }

    QStringList readSection(const QString &section) const;
    QString readString(const QString &section, const QString &key,
                       const QString &defaultValue) const;
    // Line breaks in the value become blanks: a value is one line, and must not open a new key
    // or section.
    void writeString(const QString &section, const QString &key, const QString &value);
    void deleteKey(const QString &section, const QString &key);
    // The same as deleteKey for every name readSection gives, in one pass.
    void deleteKeys(const QString &section);

    // Writes the whole file through a temporary file renamed over the old one.
    // Fails with "Unable to write to <full path>".
    Result<> save() const { return save(m_path); }
    // The same, to another file: the settings read from one file and saved to another.
    Result<> save(const QString &path) const;

    // The bytes save() would write.
    QByteArray toBytes() const;

private:
    IniFile(const QString &path, const QByteArray &data);

    struct Line
    {
        QByteArray text; // without its line break
        QByteArray eol;  // the run of CR and LF behind it (blank lines included); empty at the end
        QString key;     // the key's name as written, for key lines
        QString foldedKey;
        bool isKey = false;
    };
    struct Block
    {
        bool hasHeader = false; // only the lines before the first section have none
        Line header;
        QList<Line> lines;
        QHash<QString, int> firstKey; // folded key name -> position in lines
        int lastKey = -1;
    };
    struct Position
    {
        int block = -1;
        int line = -1;
    };

    void parse(const QByteArray &data);
    static Line makeLine(const QByteArray &text, const QByteArray &eol);
    static void indexBlock(Block &block);
    Position find(const QString &section, const QString &key) const;
    int blockOf(const QString &section) const;
    QByteArray encode(const QString &text) const;
    QByteArray firstBreak(const QByteArray &run) const;
    // Takes a key line out; true when nothing of it is left to keep.
    bool removeKeyLine(Line &line) const;
    void ensureLastLineEnds();

    QString m_path;
    QByteArray m_bom;
    QByteArray m_eol = "\n";
    bool m_windows1252 = false; // no byte-order mark, and bytes that are not UTF-8
    std::vector<Block> m_blocks;
    QHash<QString, int> m_sections; // folded section name -> the block of its first copy
};
