#pragma once
// The byte streams under the page store: a small seekable stream interface,
// a memory stream and a file stream. Short reads and failed writes raise
// EBRError so a damaged file can never be read past its end.
#include "report/error.h"

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <cstdint>
#include <memory>

namespace qv {
class TRegularFileWriter;
}

class TBRByteStream {
public:
    enum Origin { soBeginning, soCurrent, soEnd };
    virtual ~TBRByteStream() = default;

    // Bytes read; fewer than asked only at the end of the data.
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    // New position; raises on a position before the start.
    virtual int64_t Seek(int64_t offset, Origin origin) = 0;
    virtual int64_t Size() = 0;

    int64_t Position() { return Seek(0, soCurrent); }
    // All or nothing: raise EBRError instead of returning a short count.
    void ReadBuffer(void* buffer, int64_t count);
    void WriteBuffer(const void* buffer, int64_t count);
    int32_t ReadInt32();
    void WriteInt32(int32_t v);
};

class TBRMemoryStream : public TBRByteStream {
public:
    TBRMemoryStream() = default;
    explicit TBRMemoryStream(QByteArray data) : data_(std::move(data)) {}
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, Origin origin) override;
    int64_t Size() override { return data_.size(); }
    const QByteArray& Data() const { return data_; }
    QByteArray& Data() { return data_; }

private:
    QByteArray data_;
    int64_t pos_ = 0;
};

class TBRFileStream : public TBRByteStream {
public:
    // fmCreate writes aside and replaces the file only at Commit, so a failed
    // or dropped write leaves the old file as it was, and a file that is still
    // being read (a loaded store saved onto itself) is never cut short. A
    // target that is there and is not a regular file is refused untouched.
    enum Mode { fmOpenRead, fmCreate };
    // Raises EBRError with the file name and the system's reason on failure.
    TBRFileStream(const QString& fileName, Mode mode);
    ~TBRFileStream() override;
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, Origin origin) override;
    int64_t Size() override;
    QString FileName() const { return fileName_; }
    // fmCreate: puts the written file in place; raises EBRError when it cannot.
    // Without it the written bytes are dropped.
    void Commit();

private:
    void Flush();

    QString fileName_;
    Mode mode_;
    std::unique_ptr<QFileDevice> file_;            // fmOpenRead
    std::unique_ptr<qv::TRegularFileWriter> writer_;  // fmCreate
    QByteArray pending_;                           // written, not yet handed on
    int64_t pos_ = 0;
};
