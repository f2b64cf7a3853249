#pragma once
// Profile (INI) text files: "[section]" lines and "key=value" lines. Names
// compare without regard to case; the first section and the first key of a
// name count. A write changes only the value of that key (or adds the key or
// its section) and leaves every other byte of the file as it was, line endings
// included. Every call reads the file afresh, and every write replaces the file
// in one step, so a failed write leaves the old file whole.
#include <QByteArray>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace qv {

class IniFile {
public:
    explicit IniFile(QString fileName) : fileName_(std::move(fileName)) {}
    const QString& FileName() const { return fileName_; }

    // A missing file, section or key, or an unreadable file, gives the default.
    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    // As ReadString; a value that is not a 32-bit integer gives the default too.
    int ReadInteger(const QString& section, const QString& key, int def) const;
    // Any non-zero integer is true.
    bool ReadBool(const QString& section, const QString& key, bool def) const;

    // False when the file could not be read or written; the file is then unchanged.
    bool WriteString(const QString& section, const QString& key, const QString& value);
    bool WriteInteger(const QString& section, const QString& key, int value);
    // Written as "1" / "0".
    bool WriteBool(const QString& section, const QString& key, bool value);
    // Several keys of one section in one write: the file holds either all of
    // them or none (false, the file unchanged).
    bool WriteValues(const QString& section, const std::vector<std::pair<QString, QString>>& values);

    // Why the last write failed.
    const QString& ErrorString() const { return error_; }

    // Files above this size are treated as unreadable (and left alone on write).
    static constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;

private:
    // The file's text (empty when missing), nullopt when unreadable; `exists`,
    // when given, tells whether the file is there.
    std::optional<QByteArray> Load(bool* exists = nullptr) const;

    QString fileName_;
    QString error_;
};

// The text operations on a file's bytes, without the file.
namespace ini {
// The value of key in section, trimmed and without one pair of enclosing quotes.
std::optional<QByteArray> FindValue(const QByteArray& text, const QByteArray& section, const QByteArray& key);
// The text with key in section set to value.
QByteArray SetValue(const QByteArray& text, const QByteArray& section, const QByteArray& key, const QByteArray& value);
} // namespace ini

} // namespace qv
