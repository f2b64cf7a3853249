#pragma once
// Reading files the program is handed: a user's choice, a file in the data
// folder, a damaged disk. Only regular files are read, opened without waiting
// (a fifo without a writer never holds the program) and never past a bound
// (a device or a huge file never fills the memory).
#include <QByteArray>
#include <QString>

namespace qv {

enum class FileStatus {
    Ok,
    Missing,     // no such file
    NotRegular,  // a directory, a fifo, a device, a socket
    TooLarge,    // more bytes than the reader takes
    Failed,      // the system refused to open or read it
};

// An open regular file, read by position.
class TRegularFile {
public:
    TRegularFile() = default;
    TRegularFile(const TRegularFile&) = delete;
    TRegularFile& operator=(const TRegularFile&) = delete;
    ~TRegularFile();

    // Opens `path` for reading; anything but a regular file is refused
    // without reading a byte.
    FileStatus Open(const QString& path);
    // The size the file system reports.
    qint64 Size() const { return size_; }
    // Up to `count` bytes from `offset`; fewer at the end, empty on an error.
    QByteArray ReadAt(qint64 offset, qint64 count, FileStatus* status = nullptr) const;
    // The text of the last error (empty when none).
    const QString& ErrorString() const { return error_; }

private:
    int fd_ = -1;
    qint64 size_ = 0;
    mutable QString error_;
};

struct TFileRead {
    FileStatus status = FileStatus::Failed;
    QByteArray bytes;  // the whole file when Ok
    qint64 size = 0;   // the bytes found, at least maxBytes + 1 when TooLarge
    QString error;     // the system's text for Failed
};

// The whole of a regular file of at most `maxBytes` bytes. It reads at most
// one byte more than that, whatever size the file system reports.
TFileRead ReadRegularFile(const QString& path, qint64 maxBytes);

} // namespace qv

namespace qv {

struct TFileWrite {
    bool ok = false;
    bool notRegular = false;  // the target exists and is no regular file (nor a link to one)
    QString error;            // the system's text when the write failed
};

// Replaces the regular file `path` with `bytes` in one step (a failed write
// leaves the old file whole). A target that exists and is not a regular file
// is refused and left as it is.
TFileWrite WriteRegularFile(const QString& path, const QByteArray& bytes);

} // namespace qv
