#pragma once
// Reading files the program is handed: a user's choice, a file in the data
// folder, a damaged disk. Only regular files are read, opened without waiting
// (a fifo without a writer never holds the program) and never past a bound
// (a device or a huge file never fills the memory).
#include <QByteArray>
#include <QString>

namespace qv {

// The reason behind a system error number, in German for the common causes.
QString SystemErrorText(int errnum);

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

// Why a read failed, in English for the report tools: "not a regular file
// (a folder, a fifo or a device)", "larger than N bytes" (with `limitName`,
// what the bound is for, when given), or the system's reason.
QString ReadFailureReason(const TFileRead& r, qint64 maxBytes, const QString& limitName = QString());

} // namespace qv

namespace qv {

struct TFileWrite {
    bool ok = false;
    bool notRegular = false;  // the target exists and is no regular file (nor a link to one)
    QString error;            // the system's text when the write failed
};

// A new content for a regular file, written aside and put in place whole by
// Commit: until then the target stays as it was, and a writer that is
// dropped, or a process that dies, leaves neither a partial target nor a
// file beside it (the content lives in an unnamed file where the file system
// offers one). A process killed in the moment the new content has its side
// name ("<target>.qvsave-" and six letters or digits) leaves that file; the
// next save of the same target removes it.
class TRegularFileWriter {
public:
    TRegularFileWriter() = default;
    TRegularFileWriter(const TRegularFileWriter&) = delete;
    TRegularFileWriter& operator=(const TRegularFileWriter&) = delete;
    ~TRegularFileWriter();

    // Refuses, untouched, a target that exists and is not a regular file
    // (a link to one is followed: the save replaces what it points at).
    bool Open(const QString& path);
    bool Write(const char* data, qint64 count);
    // The new position, -1 on an error.
    qint64 Seek(qint64 position);
    qint64 Position() const;
    qint64 Size() const;
    // Reads back what was written (for a writer that patches its own output).
    qint64 Read(char* data, qint64 count);
    // Puts the file in place; false (and the target untouched) when it cannot.
    bool Commit();
    // Drops what was written.
    void Abandon();

    // A name under which another writer (one that opens files by name) can
    // open the new content for writing, while the writer is open.
    QString WritePath() const;

    bool IsOpen() const { return fd_ >= 0; }
    bool NotRegular() const { return notRegular_; }
    const QString& ErrorString() const { return error_; }
    // The system's error number behind ErrorString (0 when none, or when the
    // target is no regular file), for callers that word it themselves.
    int ErrorNumber() const { return errno_; }

private:
    bool Fail(int e);

    int fd_ = -1;
    bool notRegular_ = false;
    bool exists_ = false;
    unsigned mode_ = 0;
    QByteArray target_;  // the path renamed over (links resolved)
    QByteArray temp_;    // the named file beside it, when no unnamed one could be made
    QString error_;
    int errno_ = 0;
};

// Replaces the regular file `path` with `bytes` in one step (a failed write
// leaves the old file whole). A target that exists and is not a regular file
// is refused and left as it is.
TFileWrite WriteRegularFile(const QString& path, const QByteArray& bytes);

// A file in `folder` that has no name: it goes with its last descriptor, also
// when the process is killed. Returns the descriptor (read and write, closed
// on exec), -1 with `error` and `errnum` set when none can be made. Where the
// file system has no unnamed files, a named one (`prefix`, then a unique part)
// is unlinked as soon as it is open.
int OpenAnonymousFile(const QString& folder, const char* prefix, QString* error = nullptr, int* errnum = nullptr);

} // namespace qv
