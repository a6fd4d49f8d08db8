// SPDX-License-Identifier: GPL-3.0-or-later

#include "configuration/inidocument.h"

#include <QStringDecoder>

namespace {
// Reads, looks up and edits INI text as Qt's settings files write it, keeping the raw bytes of the
// lines it does not change. parse() cuts the input into logical lines and files them under
// sections in m_sections; an entry also gets its full key and the offset where its value starts.
// Lookups go through find(), and a value is decoded from the raw bytes only when text() asks for
// it. setText() and remove() change the stored lines directly, with escapedValue() as the
// counterpart of decodedValue(), and toBytes() joins the raw lines again.
const QString kGeneral = QStringLiteral("general");

bool isSpace(char c)
{
    return c == ' ' || c == '\t';
}

// Gives 0 to 15 for a hex digit of either case and -1 for anything else, so callers use ">= 0" as
// the test for a digit.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Section and key names: "\" stands for "/", "%XX" and "%UXXXX" for a character.
QString unescapedName(const QByteArray &raw)
{
    const QString text = QString::fromUtf8(raw);
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\')) {
            result += QLatin1Char('/');
            continue;
        }
        // A "%" as the last character has nothing to decode and stays as it is.
        if (c != QLatin1Char('%') || i + 1 >= text.size()) {
            result += c;
            continue;
        }
        const bool wide = text.at(i + 1) == QLatin1Char('U');
        const qsizetype first = i + (wide ? 2 : 1);
        const int digits = wide ? 4 : 2;
        bool ok = false;
        // "%41" gives "A" and "%U20AC" gives the euro sign. Too few characters left, or characters
        // that are no hex number, leave ok false; the "%" is then kept and the text after it is
        // read normally.
        const ushort code = first + digits <= text.size() ? text.mid(first, digits).toUShort(&ok, 16) : 0;
        if (!ok) {
            result += c;
            continue;
        }
        result += QChar(code);
        // Stops on the last digit because the loop's own increment steps past it.
        i = first + digits - 1;
    }
    return result;
}

// The inverse of unescapedName(): "/" becomes "\", U+00E9 becomes "%E9" and U+20AC becomes
// "%U20AC". The padding matters because the reader takes exactly two or four digits. A character
// outside the 16-bit range is written as its two surrogates, which the reader appends one after
// the other and so joins again.
QByteArray escapedName(const QString &name)
{
    QByteArray result;
    for (const QChar qc : name) {
        const ushort c = qc.unicode();
        if (c == '/')
            result += '\\';
        else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'
            || c == '-' || c == '.')
            result += char(c);
        else if (c <= 0xff)
            result += '%' + QByteArray::number(c, 16).toUpper().rightJustified(2, '0');
        else
            result += "%U" + QByteArray::number(c, 16).toUpper().rightJustified(4, '0');
    }
    return result;
}

// Where a logical line ends: at a line break outside quotes that no backslash
// escapes. Quoted values and escaped line breaks span several physical lines;
// comments and section headers never do, nor does the comment after a value.
qsizetype logicalLineEnd(const QByteArray &bytes, qsizetype from)
{
    qsizetype i = from;
    while (i < bytes.size() && isSpace(bytes.at(i)))
        ++i;
    // In a comment or header line, quotes and backslashes have no meaning, so the first line break
    // ends it. An apostrophe-like stray quote in a comment must not draw in the lines below.
    const bool plain = i < bytes.size() && (bytes.at(i) == ';' || bytes.at(i) == '#' || bytes.at(i) == '[');
    bool quoted = false;
    bool comment = plain;
    while (i < bytes.size()) {
        const char c = bytes.at(i);
        if (c == '\\' && !comment) {
            i += 2;
            // An escaped "\r\n" is two bytes after the backslash. Without this step the "\n" would
            // be left over and end the logical line too early.
            if (i <= bytes.size() && bytes.at(i - 1) == '\r' && i < bytes.size() && bytes.at(i) == '\n')
                ++i;
            continue;
        }
        if ((c == '\n' || c == '\r') && !quoted)
            break;
        if (!comment && c == '"')
            quoted = !quoted;
        else if (!comment && !quoted && c == ';')
            comment = true;
        ++i;
    }
    // The line break belongs to the line.
    if (i < bytes.size()) {
        const char c = bytes.at(i++);
        if (c == '\r' && i < bytes.size() && bytes.at(i) == '\n')
            ++i;
    }
    // A backslash as the very last byte moves i one past the end, hence the limit.
    return std::min(i, bytes.size());
}

// The position of the first "=" (or of a ";" that starts a comment) outside quotes.
qsizetype unquoted(const QByteArray &line, char wanted)
{
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line.at(i);
        // The character after a backslash is skipped, so an escaped quote does not switch the
        // quoted state and an escaped ";" does not start a comment.
        if (c == '\\') {
            ++i;
            continue;
        }
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && c == wanted)
            return i;
    }
    return -1;
}

QByteArray withoutLineEnd(QByteArray line)
{
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return line;
}
} // namespace

// Replaces the whole content. On failure the document is left with one empty section, error (if
// given) receives the reason, and the result is false.
bool IniDocument::parse(const QByteArray &input, QString *error)
{
    m_sections.clear();
    // The first section has no header and an empty group. It takes the lines before the first
    // header, and it lets the loop use m_sections.last() without a check.
    m_sections.append(Section());
    auto refuse = [this, error](int lineNumber, const QString &reason) {
        m_sections.clear();
        m_sections.append(Section());
        if (error)
            *error = lineNumber > 0 ? QStringLiteral("line %1: %2").arg(lineNumber).arg(reason) : reason;
        return false;
    };

    QByteArray bytes = input;
    // The byte order mark is dropped here, so it does not become part of the first key; toBytes()
    // gives the text without it.
    if (bytes.startsWith("\xef\xbb\xbf"))
        bytes.remove(0, 3);
    if (bytes.contains('\0'))
        return refuse(0, QStringLiteral("it holds binary data"));
    // Stateless makes a sequence cut off at the end of the input an error instead of keeping it
    // for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder works only when its result is turned into a QString. The otherwise unused
    // variable forces that, so that hasError() has something to report.
    const QString text = utf8(bytes);
    Q_UNUSED(text);
    if (utf8.hasError())
        return refuse(0, QStringLiteral("it is not UTF-8 text"));

    int lineNumber = 1;
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        const qsizetype end = logicalLineEnd(bytes, pos);
        Line line;
        line.raw = bytes.mid(pos, end - pos);
        // Remembered before the count moves on, so that a message about an entry spanning several
        // lines names its first one.
        const int number = lineNumber;
        lineNumber += int(line.raw.count('\n'));
        // Text with lone "\r" breaks holds no "\n" to count.
        if (!line.raw.contains('\n') && line.raw.contains('\r'))
            lineNumber += int(line.raw.count('\r'));
        pos = end;

        const QByteArray content = withoutLineEnd(line.raw).trimmed();
        if (content.isEmpty() || content.startsWith(';') || content.startsWith('#')) {
            m_sections.last().lines.append(line);
            continue;
        }
        if (content.startsWith('[')) {
            const qsizetype close = content.indexOf(']');
            if (close < 0)
                return refuse(number, QStringLiteral("a section name without \"]\""));
            const QByteArray name = content.mid(1, close - 1).trimmed();
            Section section;
            section.hasHeader = true;
            // "[General]" holds the keys without a group, so "x" in it has the key "x".
            // "[%General]" is the group really called "general", where the same line has the key
            // "general/x".
            if (name.compare("general", Qt::CaseInsensitive) == 0)
                section.group.clear();
            else if (name.compare("%general", Qt::CaseInsensitive) == 0)
                section.group = kGeneral;
            else
                section.group = unescapedName(name);
            section.lines.append(line);
            m_sections.append(section);
            continue;
        }
        const qsizetype comment = unquoted(content, ';');
        // The comment is cut off before "=" is looked for, so "abc ; x=1" is refused rather than
        // read as an entry.
        const QByteArray entry = comment < 0 ? content : content.left(comment);
        const qsizetype equals = unquoted(entry, '=');
        if (equals < 0)
            return refuse(number, QStringLiteral("neither a section, a comment nor key=value"));
        const QString name = unescapedName(entry.left(equals).trimmed());
        const QString &group = m_sections.last().group;
        // The group goes in front of the name, as in "menu/size". An entry without a name keeps an
        // empty key whatever its group.
        line.key = group.isEmpty() || name.isEmpty() ? name : group + QLatin1Char('/') + name;
        // The "=" found in the trimmed text is the first one outside quotes; find
        // the same one in the raw line.
        const qsizetype lead = line.raw.indexOf(content.at(0));
        // The offset counts in the raw line, blanks included. For "  size = 4", lead is 2 and
        // equals is 5, so the value starts at 8, just after the "=".
        line.valueStart = int(lead + equals + 1);
        m_sections.last().lines.append(line);
    }
    return true;
}

QByteArray IniDocument::toBytes() const
{
    QByteArray bytes;
    for (const Section &section : m_sections)
        for (const Line &line : section.lines)
            bytes += line.raw;
    return bytes;
}

// Both searches run backwards, so the last matching line wins. The two indexes are written only
// when the result is true.
bool IniDocument::find(const QString &key, int *sectionIndex, int *lineIndex) const
{
    // Qt reads the last line of a key; a "[General]" entry counts only when the
    // group "general" has none.
    const bool general = key.startsWith(kGeneral + QLatin1Char('/'));
    const QString bare = general ? key.mid(kGeneral.size() + 1) : QString();
    int fallbackSection = -1, fallbackLine = -1;
    for (int s = int(m_sections.size()) - 1; s >= 0; --s) {
        const QList<Line> &lines = m_sections.at(s).lines;
        for (int l = int(lines.size()) - 1; l >= 0; --l) {
            if (lines.at(l).valueStart < 0)
                continue;
            if (lines.at(l).key == key) {
                *sectionIndex = s;
                *lineIndex = l;
                return true;
            }
            // Only the first hit of the backward search is remembered, and the search goes on,
            // since an exact "general/x" in an earlier section still takes precedence over a bare
            // "x".
            if (general && fallbackSection < 0 && m_sections.at(s).group.isEmpty()
                && lines.at(l).key == bare) {
                fallbackSection = s;
                fallbackLine = l;
            }
        }
    }
    if (fallbackSection < 0)
        return false;
    *sectionIndex = fallbackSection;
    *lineIndex = fallbackLine;
    return true;
}

// No value comes back in two cases: the key is missing, or its value is a list or a typed value.
// contains() tells them apart, as it is true for the second.
std::optional<QString> IniDocument::text(const QString &key) const
{
    int s = 0, l = 0;
    if (!find(key, &s, &l))
        return std::nullopt;
    const Line &line = m_sections.at(s).lines.at(l);
    return decodedValue(withoutLineEnd(line.raw.mid(line.valueStart)));
}

bool IniDocument::contains(const QString &key) const
{
    int s = 0, l = 0;
    return find(key, &s, &l);
}

// Keys in the order of their first appearance, each once. Entries of "[General]" appear under
// their bare name, without "general/".
QStringList IniDocument::keys() const
{
    QStringList keys;
    for (const Section &section : m_sections)
        for (const Line &line : section.lines)
            if (line.valueStart >= 0 && !keys.contains(line.key))
                keys.append(line.key);
    return keys;
}

QStringList IniDocument::keysWithoutGroup() const
{
    QStringList keys;
    for (const Section &section : m_sections)
        if (section.group.isEmpty())
            for (const Line &line : section.lines)
                if (line.valueStart >= 0 && !line.key.isEmpty() && !keys.contains(line.key))
                    keys.append(line.key);
    return keys;
}

// The first line that ends in "\n" or "\r\n" decides for all text added later; with none, "\n" is
// used.
QByteArray IniDocument::lineEnding() const
{
    for (const Section &section : m_sections)
        for (const Line &line : section.lines) {
            if (line.raw.endsWith("\r\n"))
                return QByteArrayLiteral("\r\n");
            if (line.raw.endsWith('\n'))
                return QByteArrayLiteral("\n");
        }
    return QByteArrayLiteral("\n");
}

// Returns the index of the first section with a header for the group, appending a new section when
// there is none. Indexes of existing sections stay valid because the new one goes last.
int IniDocument::sectionFor(const QString &group)
{
    for (int s = 0; s < m_sections.size(); ++s) {
        if (m_sections.at(s).hasHeader && m_sections.at(s).group == group)
            return s;
    }

    const QByteArray eol = lineEnding();
    QByteArray before = toBytes();
    Section section;
    section.group = group;
    section.hasHeader = true;
    Line header;
    // Without a break here the new header would run on from the last line of the text.
    if (!before.isEmpty() && !before.endsWith('\n') && !before.endsWith('\r'))
        m_sections.last().lines.last().raw += eol;
    // The blank line that parts the new section from the text above is stored in the header's own
    // Line, which then covers two physical lines.
    if (!before.trimmed().isEmpty())
        header.raw = eol;
    // A plain "[general]" would be read back as the section of keys without a group.
    header.raw
        += (group == kGeneral ? QByteArrayLiteral("[%General]") : '[' + escapedName(group) + ']') + eol;
    section.lines.append(header);
    m_sections.append(section);
    return int(m_sections.size()) - 1;
}

void IniDocument::setText(const QString &key, const QString &value)
{
    // Only the first "/" parts group from name: "a/b/c" is the name "b/c" in group "a", written as
    // "b\c" under "[a]".
    const qsizetype slash = key.indexOf(QLatin1Char('/'));
    const QString group = slash < 0 ? QString() : key.left(slash);
    const QString name = slash < 0 ? key : key.mid(slash + 1);
    const QByteArray eol = lineEnding();
    if (group == kGeneral) {
        // Qt and earlier versions read the group from "[%General]" in this case only.
        for (Section &section : m_sections) {
            if (!section.hasHeader || section.group != kGeneral)
                continue;
            QByteArray &header = section.lines.first().raw;
            const QByteArray text = withoutLineEnd(header);
            // Whatever precedes the "[" is kept, including the blank line that sectionFor() may
            // have put into the same Line.
            if (text.trimmed() != "[%General]")
                header = text.left(text.indexOf('[')) + "[%General]" + header.mid(text.size());
        }
    }

    // Rewrite the last line of the key in its own section; drop every other one
    // (a "[General]" copy moves to "[%General]").
    int s = 0, l = 0;
    if (find(key, &s, &l) && m_sections.at(s).group == group && m_sections.at(s).lines.at(l).key == key) {
        Line &line = m_sections[s].lines[l];
        const bool hadEnd = line.raw.endsWith('\n') || line.raw.endsWith('\r');
        // The text up to and including "=" stays, so key and valueStart remain right. A last line
        // without a break stays without one.
        line.raw = line.raw.left(line.valueStart) + escapedValue(value) + (hadEnd ? eol : QByteArray());
        for (int si = 0; si < m_sections.size(); ++si) {
            QList<Line> &lines = m_sections[si].lines;
            // Running backwards keeps the indexes still to be visited valid while lines are
            // removed.
            for (int li = int(lines.size()) - 1; li >= 0; --li) {
                if (si == s && li == l)
                    continue;
                const bool same = lines.at(li).valueStart >= 0
                    && (lines.at(li).key == key
                        || (group == kGeneral && m_sections.at(si).group.isEmpty()
                            && lines.at(li).key == name));
                if (same) {
                    lines.removeAt(li);
                    // A line removed above the rewritten one moves that one up, so its index must
                    // follow.
                    if (si == s && li < l)
                        --l;
                }
            }
        }
        return;
    }

    // Reached when the key is new or was found only in a section of another group, such as "c"
    // under "[a\b]" for "a/b/c". The old lines go first, so the key is not left in two places.
    remove(key);
    const int target = sectionFor(group);
    Line line;
    line.key = key;
    const QByteArray rawName = escapedName(name);
    line.raw = rawName + '=' + escapedValue(value) + eol;
    line.valueStart = int(rawName.size() + 1);
    QList<Line> &lines = m_sections[target].lines;
    // After the section's last entry, before the blank lines that part it from the next.
    qsizetype at = lines.size();
    // Index 0 is the header and is never passed. With "[a]", "x=1" and a blank line, at goes from
    // 3 to 2, so the new entry follows "x=1" and the blank line stays last.
    while (
        at > 1 && lines.at(at - 1).valueStart < 0 && withoutLineEnd(lines.at(at - 1).raw).trimmed().isEmpty())
        --at;
    if (at > 0) {
        QByteArray &previous = lines[at - 1].raw;
        if (!previous.endsWith('\n') && !previous.endsWith('\r'))
            previous += eol;
    }
    lines.insert(at, line);
}

// Drops every line of the key, not just the one find() would return; otherwise an earlier
// duplicate would come into force. For "general/x" the bare "x" of keys without a group goes too.
// Headers and comments stay, even in a section left empty.
void IniDocument::remove(const QString &key)
{
    const bool general = key.startsWith(kGeneral + QLatin1Char('/'));
    const QString bare = general ? key.mid(kGeneral.size() + 1) : QString();
    for (Section &section : m_sections) {
        for (qsizetype l = section.lines.size() - 1; l >= 0; --l) {
            const Line &line = section.lines.at(l);
            if (line.valueStart < 0)
                continue;
            if (line.key == key || (general && section.group.isEmpty() && line.key == bare))
                section.lines.removeAt(l);
        }
    }
}

QByteArray IniDocument::escapedValue(const QString &input)
{
    // A text that starts with "@" would read as a typed value: Qt doubles it.
    const QString value = input.startsWith(QLatin1Char('@')) ? QLatin1Char('@') + input : input;
    QByteArray result;
    bool needsQuotes = false;
    bool escapeNextHexDigit = false;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar qc = value.at(i);
        const ushort c = qc.unicode();
        if (c == ';' || c == ',' || c == '=')
            needsQuotes = true;
        // The reader takes as many digits as it can after "\x" or "\0", so a hex digit that
        // follows is escaped too: U+0001 and "a" become "\x1\x61". The flag stays set, as "\x61"
        // would swallow the next digit just the same. Characters from 0x80 up are excluded before
        // the cast to char, which could turn U+0130 into "0".
        if (escapeNextHexDigit && hexValue(char(c < 0x80 ? c : 0)) >= 0 && c < 0x80) {
            result += "\\x" + QByteArray::number(c, 16);
            continue;
        }
        escapeNextHexDigit = false;
        switch (c) {
        case '\0':
            result += "\\0";
            escapeNextHexDigit = true;
            break;
        case '\a':
            result += "\\a";
            break;
        case '\b':
            result += "\\b";
            break;
        case '\f':
            result += "\\f";
            break;
        case '\n':
            result += "\\n";
            break;
        case '\r':
            result += "\\r";
            break;
        case '\t':
            result += "\\t";
            break;
        case '\v':
            result += "\\v";
            break;
        case '"':
        case '\\':
            result += '\\';
            result += char(c);
            break;
        default:
            if (c <= 0x1f) {
                result += "\\x" + QByteArray::number(c, 16);
                escapeNextHexDigit = true;
            } else if (qc.isHighSurrogate() && i + 1 < value.size() && value.at(i + 1).isLowSurrogate()) {
                // Both halves of a surrogate pair must be converted together, as one half alone
                // has no UTF-8 form.
                result += value.mid(i, 2).toUtf8();
                ++i;
            } else {
                result += QString(qc).toUtf8();
            }
        }
    }
    // Unquoted, ";" would start a comment, "," would make a list, and blanks at either end would
    // be lost on reading. Tabs need no check because they are already written as "\t".
    if (needsQuotes || result.startsWith(' ') || result.endsWith(' '))
        result = '"' + result + '"';
    return result;
}

std::optional<QString> IniDocument::decodedValue(const QByteArray &raw)
{
    QByteArray out; // UTF-8, decoded at the end
    bool quoted = false;
    bool valueQuoted = false;
    bool list = false;
    qsizetype chopLimit = 0; // trailing blanks after this are the line's, not the value's
    qsizetype i = 0;
    auto skipBlanks = [&] {
        while (i < raw.size() && isSpace(raw.at(i)))
            ++i;
    };
    skipBlanks();
    while (i < raw.size()) {
        const char c = raw.at(i);
        if (c == '\\') {
            ++i;
            if (i >= raw.size())
                break;
            const char e = raw.at(i++);
            switch (e) {
            case 'a':
                out += '\a';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'v':
                out += '\v';
                break;
            case '"':
            case '?':
            case '\'':
            case '\\':
                out += e;
                break;
            case 'x': {
                uint code = 0;
                while (i < raw.size() && hexValue(raw.at(i)) >= 0)
                    code = ((code << 4) + uint(hexValue(raw.at(i++)))) & 0xffff;
                out += QString(QChar(char16_t(code))).toUtf8();
                break;
            }
            case '\n':
            case '\r':
                // An escaped line break adds nothing to the value. "\r\n" counts as one break, but
                // two equal breaks do not: the second is left for the loop.
                if (i < raw.size() && (raw.at(i) == '\n' || raw.at(i) == '\r') && raw.at(i) != e)
                    ++i;
                break;
            default:
                if (e >= '0' && e <= '7') {
                    uint code = uint(e - '0');
                    while (i < raw.size() && raw.at(i) >= '0' && raw.at(i) <= '7')
                        code = ((code << 3) + uint(raw.at(i++) - '0')) & 0xffff;
                    out += QString(QChar(char16_t(code))).toUtf8();
                }
                break; // any other escaped character is dropped
            }
            // Blanks made by an escape belong to the value. For "a", an escaped tab and two plain
            // spaces, the limit is 2, so the spaces are cut and the tab stays.
            chopLimit = out.size();
            continue;
        }
        if (c == '"') {
            ++i;
            quoted = !quoted;
            valueQuoted = true;
            // Blanks after a closing quote, such as those before a comment, are not part of the
            // value.
            if (!quoted)
                skipBlanks();
            chopLimit = out.size();
            continue;
        }
        if (!quoted && c == ';')
            break; // a comment to the end of the line
        if (!quoted && c == ',') {
            list = true;
            break;
        }
        out += c;
        ++i;
    }
    if (list)
        return std::nullopt; // Qt reads a list, which is no text
    if (!valueQuoted)
        while (out.size() > chopLimit && isSpace(out.back()))
            out.chop(1);

    QString value = QString::fromUtf8(out);
    if (value.startsWith(QLatin1Char('@'))) {
        if (value.startsWith(QLatin1String("@@")))
            return value.mid(1);
        // The prefix has 8 characters and the closing bracket 1: "@String(abc)" has 12, so 3 are
        // taken from position 8, giving "abc".
        if (value.startsWith(QLatin1String("@String(")) && value.endsWith(QLatin1Char(')')))
            return value.mid(8, value.size() - 9);
        // Needs both a letter after "@" and a "(", so plain text such as "@home" is still returned
        // as it stands.
        if (value.size() > 1 && value.at(1).isLetter() && value.contains(QLatin1Char('(')))
            return std::nullopt; // a typed value, or "@Invalid()"
    }
    return value;
}
