/*
 * Holds a settings file as raw lines, so that a change to one key leaves the other lines' text as
 * it was. The constructor parses the file once; reads and edits then work in memory until save()
 * writes everything back. m_blocks keeps the file's order, and m_sections maps a case-folded
 * section name to the indexes of its blocks, so a section with several headers acts as one. Blocks
 * are not removed, which keeps those indexes valid. Each block also indexes its own keys, and an
 * edit that adds or removes lines must update that index.
 */
#include "games/IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace {

QByteArray trimBlanks(const QByteArray &bytes)
{
    qsizetype begin = 0;
    qsizetype end = bytes.size();
    while (begin < end && (bytes[begin] == ' ' || bytes[begin] == '\t'))
        ++begin;
    while (end > begin && (bytes[end - 1] == ' ' || bytes[end - 1] == '\t'))
        --end;
    return bytes.mid(begin, end - begin);
}

// Files written by older copies may hold ANSI text: bytes that are not UTF-8 are read as Latin-1
// rather than turned into replacement characters. The file's byte-order mark is taken off before;
// a U+FEFF at the start of a name or value is text and stays.
QString decode(const QByteArray &bytes)
{
    // Stateless makes a sequence cut off at the end count as an error instead of waiting for more
    // bytes. A Latin-1 "Café" ends in the lone byte 0xE9, so the whole text is then read as
    // Latin-1.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                    QStringConverter::Flag::ConvertInitialBom);
    QString text = utf8(bytes);
    if (utf8.hasError())
        return QString::fromLatin1(bytes);
    return text;
}

QByteArray oneLine(const QString &text)
{
    // A line break inside a name or value would be read back as the start of another line, perhaps
    // a key or a header. "a\nb" is stored as "a b".
    QString line = text;
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line.toUtf8();
}

QString fold(const QString &name)
{
    return name.toCaseFolded();
}

} // namespace

IniFile::IniFile(const QString &path) : m_path(path)
{
    QByteArray data;
    QFile file(path);
    // A missing file, a folder or a file that cannot be opened parses as empty, without an error.
    if (QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly))
        data = file.readAll();
    parse(data);
}

void IniFile::parse(const QByteArray &data)
{
    QByteArray body = data;
    if (body.startsWith("\xEF\xBB\xBF")) {
        m_bom = body.left(3);
        body.remove(0, 3);
    }

    // Block 0 has no header and takes the lines before the first section, so m_blocks.back() is
    // valid from the first line on.
    m_blocks.emplace_back();
    bool eolSeen = false;
    qsizetype pos = 0;
    while (pos < body.size()) {
        qsizetype newline = body.indexOf('\n', pos);
        QByteArray text;
        QByteArray eol;
        if (newline < 0) {
            text = body.mid(pos);
            pos = body.size();
        } else {
            text = body.mid(pos, newline - pos);
            eol = "\n";
            pos = newline + 1;
            if (text.endsWith('\r')) {
                text.chop(1);
                eol = "\r\n";
            }
        }
        // The first line ending in the file becomes the one for new lines. Existing lines keep
        // their own, even when the file mixes both kinds.
        if (!eolSeen && !eol.isEmpty()) {
            m_eol = eol;
            eolSeen = true;
        }

        const QByteArray trimmed = trimBlanks(text);
        const qsizetype close = trimmed.indexOf(']');
        // Text behind the "]" does not count for the name but stays in the header line: "[ Games ]
        // x" is section "Games". Without a "]" the line is kept as plain text.
        if (trimmed.startsWith('[') && close > 0) {
            Block block;
            block.hasHeader = true;
            block.header = Line{text, eol, {}, {}, false};
            const QString name = decode(trimBlanks(trimmed.mid(1, close - 1)));
            // The size before push_back is the new block's index. A repeated header appends to the
            // same list.
            m_sections[fold(name)].append(int(m_blocks.size()));
            m_blocks.push_back(std::move(block));
        } else {
            m_blocks.back().lines.append(makeLine(text, eol));
        }
    }
    for (Block &block : m_blocks)
        indexBlock(block);
}

IniFile::Line IniFile::makeLine(const QByteArray &text, const QByteArray &eol)
{
    Line line{text, eol, {}, {}, false};
    const QByteArray trimmed = trimBlanks(text);
    if (trimmed.isEmpty() || trimmed.startsWith(';') || trimmed.startsWith('['))
        return line;
    // The first "=" divides the line, so "a=b=c" is key "a" with value "b=c".
    const qsizetype equals = text.indexOf('=');
    if (equals < 0)
        return line;
    const QByteArray name = trimBlanks(text.left(equals));
    if (name.isEmpty())
        return line;
    line.isKey = true;
    line.key = decode(name);
    line.foldedKey = fold(line.key);
    return line;
}

void IniFile::indexBlock(Block &block)
{
    block.firstKey.clear();
    block.lastKey = -1;
    for (int i = 0; i < block.lines.size(); ++i) {
        const Line &line = block.lines.at(i);
        if (!line.isKey)
            continue;
        // Of duplicate keys in a block, the first is the one that find() gives; ReadSection still
        // lists them all.
        if (!block.firstKey.contains(line.foldedKey))
            block.firstKey.insert(line.foldedKey, i);
        block.lastKey = i;
    }
}

const QList<int> *IniFile::blocksOf(const QString &section) const
{
    // The pointer leads into m_sections, so it must not be used after a section has been added.
    const auto it = m_sections.constFind(fold(section));
    return it == m_sections.constEnd() ? nullptr : &it.value();
}

IniFile::Position IniFile::find(const QString &section, const QString &key) const
{
    const QList<int> *blocks = blocksOf(section);
    if (!blocks)
        return {};
    const QString foldedKey = fold(key);
    for (int b : *blocks) {
        const auto it = m_blocks[b].firstKey.constFind(foldedKey);
        if (it != m_blocks[b].firstKey.constEnd())
            return {b, it.value()};
    }
    return {};
}

QStringList IniFile::ReadSection(const QString &section) const
{
    QStringList names;
    if (const QList<int> *blocks = blocksOf(section)) {
        for (int b : *blocks) {
            for (const Line &line : m_blocks[b].lines) {
                if (line.isKey)
                    names.append(line.key);
            }
        }
    }
    return names;
}

QString IniFile::ReadString(const QString &section, const QString &key,
                            const QString &defaultValue) const
{
    const Position pos = find(section, key);
    if (pos.block < 0)
        return defaultValue;
    const QByteArray &text = m_blocks[pos.block].lines.at(pos.line).text;
    return decode(trimBlanks(text.mid(text.indexOf('=') + 1)));
}

void IniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    const QByteArray valueBytes = oneLine(value);
    const Position pos = find(section, key);
    if (pos.block >= 0) {
        // The key's own spelling and the blanks around its "=" stay as the user wrote them.
        Line &line = m_blocks[pos.block].lines[pos.line];
        qsizetype valueStart = line.text.indexOf('=') + 1;
        while (valueStart < line.text.size() &&
               (line.text[valueStart] == ' ' || line.text[valueStart] == '\t'))
            ++valueStart;
        // Everything behind the value's start is replaced, trailing text included: "Name = old ;
        // x" set to "new" becomes "Name = new". The key stays on its line, so the index needs no
        // update.
        line.text = line.text.left(valueStart) + valueBytes;
        return;
    }

    const Line newLine = makeLine(oneLine(key) + '=' + valueBytes, m_eol);
    const QList<int> *blocks = blocksOf(section);
    if (!blocks) {
        // Without this, a file ending in "a=1" and no line break would get the new header on that
        // same line.
        ensureLastLineEnds();
        Block block;
        block.hasHeader = true;
        block.header = Line{'[' + oneLine(section) + ']', m_eol, {}, {}, false};
        block.lines.append(newLine);
        indexBlock(block);
        m_sections[fold(section)].append(int(m_blocks.size()));
        m_blocks.push_back(std::move(block));
        return;
    }

    // After the section's last key; in a section without keys, right under its first header.
    int target = blocks->first();
    // The last block that has keys wins, so a later header with no keys under it does not draw the
    // new key.
    for (int b : *blocks) {
        if (m_blocks[b].lastKey >= 0)
            target = b;
    }
    Block &block = m_blocks[target];
    const int at = block.lastKey + 1;
    // With no keys, lastKey is -1 and the line goes in at 0, under the header. The line before may
    // be the file's last and lack an ending; it must be completed before the insertion, which can
    // invalidate this reference.
    Line &before = at == 0 ? block.header : block.lines[at - 1];
    if (before.eol.isEmpty())
        before.eol = m_eol;
    block.lines.insert(at, newLine);
    // Only lines that are not keys stand behind the insertion point, so no indexed key moves.
    block.firstKey.insert(newLine.foldedKey, at);
    block.lastKey = at;
}

void IniFile::DeleteKey(const QString &section, const QString &key)
{
    const Position pos = find(section, key);
    if (pos.block < 0)
        return;
    Block &block = m_blocks[pos.block];
    block.lines.removeAt(pos.line);
    // Later lines have moved up by one. The rebuild also makes the next duplicate, if there is
    // one, the key that find() gives.
    indexBlock(block);
}

void IniFile::deleteKeys(const QString &section)
{
    if (const QList<int> *blocks = blocksOf(section)) {
        for (int b : *blocks) {
            Block &block = m_blocks[b];
            // Headers, comments and empty lines stay, so the section still exists and WriteString
            // can refill it in place.
            block.lines.removeIf([](const Line &line) { return line.isKey; });
            indexBlock(block);
        }
    }
}

void IniFile::ensureLastLineEnds()
{
    Block &last = m_blocks.back();
    Line *line = nullptr;
    if (!last.lines.isEmpty())
        line = &last.lines.last();
    else if (last.hasHeader)
        line = &last.header;
    if (line && line->eol.isEmpty())
        line->eol = m_eol;
}

QByteArray IniFile::toBytes() const
{
    QByteArray out = m_bom;
    for (const Block &block : m_blocks) {
        if (block.hasHeader)
            out += block.header.text + block.header.eol;
        for (const Line &line : block.lines)
            out += line.text + line.eol;
    }
    return out;
}

void IniFile::save() const
{
    const QByteArray bytes = toBytes();
    // QSaveFile writes to a temporary file and replaces the real one only in commit(), so a failed
    // save leaves the old settings in place.
    QSaveFile file(m_path);
    // commit() overlooks a failure of the last buffered write (a full disk), so flush first.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush() ||
        !file.commit()) {
        const QString message =
            QStringLiteral("Unable to write to %1").arg(QFileInfo(m_path).absoluteFilePath());
        throw EIniFileError(message.toUtf8().toStdString());
    }
}
