/*
 * Reads and edits profile text as raw bytes. SplitLines cuts the text into lines that keep their
 * own break, Parse classifies one line as section header, key or other, and Locate walks those
 * lines to find the first matching section, the first matching key in it and that section's last
 * key line. FindValue and SetValue build on Locate, and SetValue splices bytes so that everything
 * outside the touched value or the inserted lines stays as it was. IniFile loads the whole file on
 * every call, applies these text operations and writes the result back through WriteRegularFile.
 */
#include "platform/ini_file.h"

#include <cstring>

#include "platform/convert.h"
#include "platform/regular_file.h"

#include <vector>

namespace qv {
namespace ini {
namespace {

// One line as byte offsets into the text; the break bytes between end and end + eolLen are kept so
// that inserted lines can reuse them.
struct Line {
    qsizetype start = 0;   // first byte of the content
    qsizetype end = 0;     // one past the content, where the line break starts
    qsizetype eolLen = 0;  // 0 (last line without a break), 1 (CR or LF) or 2 (CR LF)
};

// CR LF, a lone LF and a lone CR all end a line.
std::vector<Line> SplitLines(const QByteArray& t)
{
    std::vector<Line> lines;
    qsizetype i = 0;
    const qsizetype n = t.size();
    // A final break does not start an extra empty line, and empty text gives no lines at all.
    while (i < n) {
        Line l;
        l.start = i;
        while (i < n && t[i] != '\r' && t[i] != '\n')
            ++i;
        l.end = i;
        if (i < n) {
            // A CR directly followed by LF is one two-byte break: "a\r\nb" gives line [0,1) with
            // eolLen 2 and line [3,4) with eolLen 0.
            l.eolLen = (t[i] == '\r' && i + 1 < n && t[i + 1] == '\n') ? 2 : 1;
            i += l.eolLen;
        }
        lines.push_back(l);
    }
    return lines;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Strips only spaces and tabs from both ends of t[from, to) and copies what remains.
QByteArray Trimmed(const QByteArray& t, qsizetype from, qsizetype to)
{
    while (from < to && IsBlank(t[from]))
        ++from;
    while (to > from && IsBlank(t[to - 1]))
        --to;
    return t.mid(from, to - from);
}

bool SameName(const QByteArray& a, const QByteArray& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

enum class Kind { Other, Section, Key };

struct Parsed {
    Kind kind = Kind::Other;
    QByteArray name;
    qsizetype valueStart = 0;  // first byte of the value after "=" and blanks
};

Parsed Parse(const QByteArray& t, const Line& l, bool first)
{
    Parsed r;
    qsizetype p = l.start;
    // A UTF-8 byte order mark is skipped only on the first line, so it never becomes part of the
    // first name.
    if (first && t.mid(p, 3) == QByteArray("\xEF\xBB\xBF", 3))
        p += 3;
    while (p < l.end && IsBlank(t[p]))
        ++p;
    // Blank lines and lines whose first non-blank byte is ';' are Other.
    if (p >= l.end || t[p] == ';')
        return r;
    // searches stay inside the line: a file of long lines without '=' must
    // not cost time in the square of its size
    auto find = [&](char c, qsizetype from) -> qsizetype {
        const char* begin = t.constData() + from;
        const void* hit = std::memchr(begin, c, static_cast<size_t>(l.end - from));
        return hit ? from + (static_cast<const char*>(hit) - begin) : -1;
    };
    if (t[p] == '[') {
        qsizetype close = find(']', p + 1);
        // A header without ']' takes the rest of the line as its name.
        if (close < 0)
            close = l.end;
        r.kind = Kind::Section;
        r.name = Trimmed(t, p + 1, close);
        return r;
    }
    qsizetype eq = find('=', p);
    // A line that neither starts with '[' nor holds '=' is Other and is ignored by lookups.
    if (eq < 0)
        return r;
    r.kind = Kind::Key;
    // The name is everything before the first '=', so a value may itself contain '='.
    r.name = Trimmed(t, p, eq);
    r.valueStart = eq + 1;
    while (r.valueStart < l.end && IsBlank(t[r.valueStart]))
        ++r.valueStart;
    return r;
}

struct Found {
    std::vector<Line> lines;
    int section = -1;   // line of the section header
    int key = -1;       // line of the key
    int lastKey = -1;   // last key line of the section
    qsizetype valueStart = 0;
};

Found Locate(const QByteArray& t, const QByteArray& section, const QByteArray& key)
{
    Found f;
    f.lines = SplitLines(t);
    for (int i = 0; i < static_cast<int>(f.lines.size()); ++i) {
        const Parsed p = Parse(t, f.lines[i], i == 0);
        if (p.kind == Kind::Section) {
            if (f.section >= 0)
                break;
            if (SameName(p.name, section))
                f.section = i;
        } else if (p.kind == Kind::Key && f.section >= 0) {
            f.lastKey = i;
            if (f.key < 0 && SameName(p.name, key)) {
                f.key = i;
                f.valueStart = p.valueStart;
            }
        }
    }
    return f;
}

// Picks the break to write: that of the preferred line when it has one, else the first break in
// the text, else LF, so inserted lines match the file's own style.
QByteArray LineBreak(const QByteArray& t, const Found& f, int preferred)
{
    if (preferred >= 0 && f.lines[preferred].eolLen > 0)
        return t.mid(f.lines[preferred].end, f.lines[preferred].eolLen);
    for (const Line& l : f.lines)
        if (l.eolLen > 0)
            return t.mid(l.end, l.eolLen);
    return QByteArray("\n");
}

} // namespace

std::optional<QByteArray> FindValue(const QByteArray& text, const QByteArray& section, const QByteArray& key)
{
    const Found f = Locate(text, section, key);
    if (f.key < 0)
        return std::nullopt;
    QByteArray v = Trimmed(text, f.valueStart, f.lines[f.key].end);
    // One matching pair of quotes is removed: "\"x\"" gives x, while "'x\"" stays as it is.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    return v;
}

QByteArray SetValue(const QByteArray& text, const QByteArray& section, const QByteArray& key, const QByteArray& value)
{
    const Found f = Locate(text, section, key);
    if (f.key >= 0) {
        const Line& l = f.lines[f.key];
        // Replaces the value bytes up to the line's end, trailing blanks included, while the
        // blanks after '=' and the line break stay.
        return text.left(f.valueStart) + value + text.mid(l.end);
    }
    const QByteArray entry = key + '=' + value;
    if (f.section >= 0) {
        // A new key goes right after the section's last key line, or after its header when it has
        // none; comments or blank lines after that point stay below it.
        const int after = f.lastKey >= 0 ? f.lastKey : f.section;
        const Line& l = f.lines[after];
        const QByteArray eol = LineBreak(text, f, after);
        const qsizetype at = l.end + l.eolLen;
        // When that line is the file's last and has no break, the break goes before the entry, so
        // the file still ends without one.
        if (l.eolLen == 0)
            return text.left(at) + eol + entry + text.mid(at);
        return text.left(at) + entry + eol + text.mid(at);
    }
    const QByteArray eol = LineBreak(text, f, -1);
    QByteArray out = text;
    // Before a new section is appended, an unterminated last line gets a break; empty text becomes
    // "[s]", LF, "k=v", LF.
    if (!f.lines.empty() && f.lines.back().eolLen == 0)
        out += eol;
    out += '[' + section + ']' + eol + entry + eol;
    return out;
}

} // namespace ini

// A missing file reads as empty text so that a write can create it; any other status that is not
// Ok gives nullopt.
std::optional<QByteArray> IniFile::Load(bool* exists) const
{
    TFileRead r = ReadRegularFile(fileName_, kMaxFileSize);
    if (exists)
        *exists = r.status != FileStatus::Missing;
    if (r.status == FileStatus::Missing)
        return QByteArray();
    if (r.status != FileStatus::Ok)
        return std::nullopt;
    return std::move(r.bytes);
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& def) const
{
    const auto text = Load();
    if (!text)
        return def;
    const auto v = ini::FindValue(*text, section.toUtf8(), key.toUtf8());
    return v ? QString::fromUtf8(*v) : def;
}

int IniFile::ReadInteger(const QString& section, const QString& key, int def) const
{
    // A missing key reaches StrToIntDef as empty text.
    return StrToIntDef(ReadString(section, key, QString()), def);
}

bool IniFile::ReadBool(const QString& section, const QString& key, bool def) const
{
    // The default passes through as 1 or 0, and any non-zero value read is true.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool IniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    return WriteValues(section, {{key, value}});
}

bool IniFile::WriteValues(const QString& section, const std::vector<std::pair<QString, QString>>& values)
{
    const QByteArray s = section.toUtf8();
    // Nothing that would break the line structure of the file.
    auto breaksLine = [](const QByteArray& b) { return b.contains('\r') || b.contains('\n') || b.contains('\0'); };
    error_.clear();
    std::vector<std::pair<QByteArray, QByteArray>> entries;
    for (const auto& [key, value] : values) {
        const QByteArray k = key.toUtf8(), v = value.toUtf8();
        // Every entry is checked before the file is read, so one bad name or value leaves the file
        // untouched; a key with outer whitespace or an '=' would read back under another name.
        if (s.isEmpty() || k.trimmed().isEmpty() || breaksLine(s) || breaksLine(k) || breaksLine(v) || s.contains(']')
            || k.contains('=') || k.trimmed() != k) {
            error_ = QStringLiteral("ein Name oder Wert passt nicht in die Datei");
            return false;
        }
        entries.emplace_back(k, v);
    }
    bool exists = false;
    const auto text = Load(&exists);
    if (!text) {
        error_ = QStringLiteral("die Datei lässt sich nicht lesen: keine gewöhnliche Datei, zu groß oder unlesbar");
        return false;  // never replace a file we could not read
    }
    QByteArray out = *text;
    // Entries apply in order to the growing text, so a key given twice ends up with its last
    // value.
    for (const auto& [k, v] : entries)
        out = ini::SetValue(out, s, k, v);
    // An existing file whose text is unchanged is not rewritten; a missing file is always written,
    // even when no values are given and the text stays empty.
    if (exists && out == *text)
        return true;
    const TFileWrite w = WriteRegularFile(fileName_, out);
    if (!w.ok)
        error_ = w.notRegular ? QStringLiteral("es ist keine gewöhnliche Datei") : w.error;
    return w.ok;
}

bool IniFile::WriteInteger(const QString& section, const QString& key, int value)
{
    return WriteString(section, key, QString::number(value));
}

bool IniFile::WriteBool(const QString& section, const QString& key, bool value)
{
    return WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

} // namespace qv
