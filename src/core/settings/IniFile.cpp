// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/IniFile.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace {

// What the profile functions take for blanks around names and values: ^Z is the old end-of-file
// mark that editors left behind.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\x1a';
}

bool isLineBreak(char c)
{
    return c == '\r' || c == '\n';
}

QByteArray trimBlanks(const QByteArray &bytes)
{
    qsizetype begin = 0;
    qsizetype end = bytes.size();
    while (begin < end && isBlank(bytes[begin]))
        ++begin;
    while (end > begin && isBlank(bytes[end - 1]))
        --end;
    return bytes.mid(begin, end - begin);
}

// One line break of a run of CR and LF: a file converted to CR LF twice breaks its lines with
// CR CR LF, and new lines follow suit.
QByteArray lineBreakOf(const QByteArray &run)
{
    for (const char *unit : {"\r\r\n", "\r\n"}) {
        if (run.startsWith(unit))
            return unit;
    }
    return run.left(1);
}

// Bytes 0x80 to 0x9F of Windows-1252; the five it leaves undefined stand for themselves, as
// Windows reads them.
constexpr char16_t windows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString fromWindows1252(const QByteArray &bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = uchar(bytes[i]);
        text[i] = byte >= 0x80 && byte < 0xA0 ? QChar(windows1252High[byte - 0x80]) : QChar(byte);
    }
    return text;
}

std::optional<QByteArray> toWindows1252(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) {
            bytes += char(unit);
            continue;
        }
        const auto *found = std::find(std::begin(windows1252High), std::end(windows1252High), unit);
        if (found == std::end(windows1252High))
            return std::nullopt;
        bytes += char(0x80 + (found - std::begin(windows1252High)));
    }
    return bytes;
}

std::optional<QString> fromUtf8(const QByteArray &bytes)
{
    // The file's byte-order mark is taken off before; a U+FEFF at the start of a name or value
    // is text and stays.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                    QStringConverter::Flag::ConvertInitialBom);
    QString text = utf8(bytes);
    if (utf8.hasError())
        return std::nullopt;
    return text;
}

// Files written by Windows programs hold ANSI text: a name or value whose bytes are not UTF-8 is
// Windows-1252 rather than replacement characters.
QString decode(const QByteArray &bytes)
{
    if (std::optional<QString> text = fromUtf8(bytes))
        return *text;
    return fromWindows1252(bytes);
}

QString oneLine(const QString &text)
{
    QString line = text;
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}

// The profile functions fold ASCII letters only: "Ä" and "ä" are two keys.
QString fold(const QString &name)
{
    QString folded = name;
    for (QChar &c : folded) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    }
    return folded;
}

} // namespace

IniFile::IniFile(const QString &path) : m_path(path)
{
    QByteArray data;
    QFile file(path);
    if (QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly))
        data = file.readAll();
    parse(data);
}

IniFile::IniFile(const QString &path, const QByteArray &data) : m_path(path)
{
    parse(data);
}

Result<IniFile> IniFile::open(const QString &path)
{
    // Anything but a file (a folder, nothing at all) reads as empty, as it always did: no save
    // can replace it by accident.
    if (!QFileInfo(path).isFile())
        return IniFile(path, QByteArray());
    QFile file(path);
    QByteArray data;
    if (file.open(QIODevice::ReadOnly)) {
        data = file.readAll();
        if (file.error() == QFileDevice::NoError)
            return IniFile(path, data);
    }
    return Result<IniFile>::failure(
        QStringLiteral("Unable to read %1: %2")
            .arg(QFileInfo(path).absoluteFilePath(), file.errorString()));
}

void IniFile::parse(const QByteArray &data)
{
    QByteArray body = data;
    if (body.startsWith("\xEF\xBB\xBF")) {
        m_bom = body.left(3);
        body.remove(0, 3);
    } else {
        m_windows1252 = !fromUtf8(body);
    }

    m_blocks.emplace_back();
    bool eolSeen = false;
    qsizetype pos = 0;
    while (pos < body.size()) {
        qsizetype end = pos;
        while (end < body.size() && !isLineBreak(body[end]))
            ++end;
        qsizetype next = end;
        while (next < body.size() && isLineBreak(body[next]))
            ++next;
        const QByteArray text = body.mid(pos, end - pos);
        const QByteArray eol = body.mid(end, next - end);
        pos = next;
        if (!eolSeen && !eol.isEmpty()) {
            m_eol = lineBreakOf(eol);
            eolSeen = true;
        }

        const QByteArray trimmed = trimBlanks(text);
        // The name runs to the last "]": "[host]]" is a section "host]", not "host".
        const qsizetype close = trimmed.lastIndexOf(']');
        if (trimmed.startsWith('[') && close > 0) {
            Block block;
            block.hasHeader = true;
            block.header = Line{text, eol, {}, {}, false};
            const QString name = fold(decode(trimBlanks(trimmed.mid(1, close - 1))));
            if (!m_sections.contains(name))
                m_sections.insert(name, int(m_blocks.size()));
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
    if (trimmed.isEmpty() || trimmed.startsWith(';'))
        return line;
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
        if (!block.firstKey.contains(line.foldedKey))
            block.firstKey.insert(line.foldedKey, i);
        block.lastKey = i;
    }
}

int IniFile::blockOf(const QString &section) const
{
    return m_sections.value(fold(section), -1);
}

IniFile::Position IniFile::find(const QString &section, const QString &key) const
{
    const int block = blockOf(section);
    if (block < 0)
        return {};
    const auto it = m_blocks[block].firstKey.constFind(fold(key));
    if (it == m_blocks[block].firstKey.constEnd())
        return {};
    return {block, it.value()};
}

QByteArray IniFile::encode(const QString &text) const
{
    // Only where the bytes read back as the same text: Windows-1252 bytes that happen to form
    // UTF-8 would not.
    if (m_windows1252) {
        if (std::optional<QByteArray> bytes = toWindows1252(text); bytes && decode(*bytes) == text)
            return *bytes;
    }
    return text.toUtf8();
}

QByteArray IniFile::firstBreak(const QByteArray &run) const
{
    return run.startsWith(m_eol) ? m_eol : lineBreakOf(run);
}

QStringList IniFile::readSection(const QString &section) const
{
    QStringList names;
    const int block = blockOf(section);
    if (block >= 0) {
        for (const Line &line : m_blocks[block].lines) {
            if (line.isKey)
                names.append(line.key);
        }
    }
    return names;
}

QString IniFile::readString(const QString &section, const QString &key,
                            const QString &defaultValue) const
{
    const Position pos = find(section, key);
    if (pos.block < 0)
        return defaultValue;
    const QByteArray &text = m_blocks[pos.block].lines.at(pos.line).text;
    return decode(trimBlanks(text.mid(text.indexOf('=') + 1)));
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    const QByteArray valueBytes = encode(oneLine(value));
    const Position pos = find(section, key);
    if (pos.block >= 0) {
        // The key's own spelling and the blanks around its "=" stay as the user wrote them.
        Line &line = m_blocks[pos.block].lines[pos.line];
        qsizetype valueStart = line.text.indexOf('=') + 1;
        while (valueStart < line.text.size() && isBlank(line.text[valueStart]))
            ++valueStart;
        line.text = line.text.left(valueStart) + valueBytes;
        return;
    }

    Line newLine = makeLine(encode(oneLine(key)) + '=' + valueBytes, m_eol);
    const int target = blockOf(section);
    if (target < 0) {
        ensureLastLineEnds();
        Block block;
        block.hasHeader = true;
        block.header = Line{'[' + encode(oneLine(section)) + ']', m_eol, {}, {}, false};
        block.lines.append(newLine);
        indexBlock(block);
        m_sections.insert(fold(section), int(m_blocks.size()));
        m_blocks.push_back(std::move(block));
        return;
    }

    // After the last key of the section's first copy; in a copy without keys, right under its
    // header. Blank lines behind that line stay behind the new one.
    Block &block = m_blocks[target];
    const int at = block.lastKey + 1;
    Line &before = at == 0 ? block.header : block.lines[at - 1];
    if (!before.eol.isEmpty()) {
        const QByteArray lineBreak = firstBreak(before.eol);
        if (before.eol.size() > lineBreak.size())
            newLine.eol = before.eol;
        before.eol = lineBreak;
    } else {
        before.eol = m_eol;
    }
    block.lines.insert(at, newLine);
    // Only lines that are not keys stand behind the insertion point, so no indexed key moves.
    block.firstKey.insert(newLine.foldedKey, at);
    block.lastKey = at;
}

bool IniFile::removeKeyLine(Line &line) const
{
    // Blank lines behind the key are other lines and stay.
    const QByteArray lineBreak = firstBreak(line.eol);
    if (line.eol.size() <= lineBreak.size())
        return true;
    line = Line{{}, line.eol.mid(lineBreak.size()), {}, {}, false};
    return false;
}

void IniFile::deleteKey(const QString &section, const QString &key)
{
    const Position pos = find(section, key);
    if (pos.block < 0)
        return;
    Block &block = m_blocks[pos.block];
    if (removeKeyLine(block.lines[pos.line]))
        block.lines.removeAt(pos.line);
    indexBlock(block);
}

void IniFile::deleteKeys(const QString &section)
{
    const int index = blockOf(section);
    if (index < 0)
        return;
    Block &block = m_blocks[index];
    QList<Line> kept;
    kept.reserve(block.lines.size());
    for (Line &line : block.lines) {
        if (!line.isKey || !removeKeyLine(line))
            kept.append(std::move(line));
    }
    block.lines = std::move(kept);
    indexBlock(block);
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

Result<> IniFile::save(const QString &path) const
{
    const QByteArray bytes = toBytes();
    QSaveFile file(path);
    // commit() overlooks a failure of the last buffered write (a full disk), so flush first.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush() ||
        !file.commit()) {
        return Result<>::failure(
            QStringLiteral("Unable to write to %1").arg(QFileInfo(path).absoluteFilePath()));
    }
    return {};
}
