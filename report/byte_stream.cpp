#include "report/byte_stream.h"

#include "platform/format.h"
#include "report/resource_strings.h"

#include <QFile>
#include <QSaveFile>
#include <QtEndian>
#include <cstring>

void TBRByteStream::ReadBuffer(void* buffer, int64_t count)
{
    if (count > 0 && Read(buffer, count) != count)
        throw EBRError(QString::fromUtf8(SBRReadError));
}

void TBRByteStream::WriteBuffer(const void* buffer, int64_t count)
{
    if (count > 0 && Write(buffer, count) != count)
        throw EBRError(QString::fromUtf8(SBRWriteError));
}

int32_t TBRByteStream::ReadInt32()
{
    unsigned char b[4];
    ReadBuffer(b, 4);
    return qFromLittleEndian<int32_t>(b);
}

void TBRByteStream::WriteInt32(int32_t v)
{
    unsigned char b[4];
    qToLittleEndian<int32_t>(v, b);
    WriteBuffer(b, 4);
}

static int64_t NewPosition(int64_t offset, TBRByteStream::Origin origin, int64_t pos, int64_t size)
{
    int64_t p = origin == TBRByteStream::soBeginning ? offset
              : origin == TBRByteStream::soCurrent   ? pos + offset
                                                     : size + offset;
    if (p < 0)
        throw EBRError(QString::fromUtf8(SBRSeekError));
    return p;
}

int64_t TBRMemoryStream::Read(void* buffer, int64_t count)
{
    if (count <= 0 || pos_ >= data_.size())
        return 0;
    int64_t n = std::min<int64_t>(count, data_.size() - pos_);
    std::memcpy(buffer, data_.constData() + pos_, static_cast<size_t>(n));
    pos_ += n;
    return n;
}

int64_t TBRMemoryStream::Write(const void* buffer, int64_t count)
{
    if (count <= 0)
        return 0;
    if (pos_ + count > data_.size())
        data_.resize(pos_ + count); // a gap after a seek past the end reads as garbage, as in a file
    std::memcpy(data_.data() + pos_, buffer, static_cast<size_t>(count));
    pos_ += count;
    return count;
}

int64_t TBRMemoryStream::Seek(int64_t offset, Origin origin)
{
    pos_ = NewPosition(offset, origin, pos_, data_.size());
    return pos_;
}

TBRFileStream::TBRFileStream(const QString& fileName, Mode mode) : fileName_(fileName), mode_(mode)
{
    if (mode == fmOpenRead)
        file_ = std::make_unique<QFile>(fileName);
    else
        file_ = std::make_unique<QSaveFile>(fileName);
    bool ok = file_->open(mode == fmOpenRead ? QIODevice::ReadOnly : QIODevice::WriteOnly);
    if (!ok)
        throw EBRError(qv::Format(QString::fromUtf8(mode == fmOpenRead ? SBRFileOpenError : SBRFileCreateError),
                                  {fileName, file_->errorString()}));
}

void TBRFileStream::Commit()
{
    if (mode_ != fmCreate)
        return;
    auto* f = static_cast<QSaveFile*>(file_.get());
    if (!f->isOpen())
        return;
    // commit() misses a failure of the last buffered write, so flush first.
    if (!f->flush() || !f->commit())
        throw EBRError(qv::Format(QString::fromUtf8(SBRFileCreateError), {fileName_, f->errorString()}));
}

int64_t TBRFileStream::Read(void* buffer, int64_t count)
{
    if (count <= 0)
        return 0;
    int64_t n = file_->read(static_cast<char*>(buffer), count);
    return n < 0 ? 0 : n;
}

int64_t TBRFileStream::Write(const void* buffer, int64_t count)
{
    if (count <= 0)
        return 0;
    int64_t n = file_->write(static_cast<const char*>(buffer), count);
    return n < 0 ? 0 : n;
}

int64_t TBRFileStream::Seek(int64_t offset, Origin origin)
{
    int64_t p = NewPosition(offset, origin, file_->pos(), file_->size());
    if (!file_->seek(p))
        throw EBRError(QString::fromUtf8(SBRSeekError));
    return p;
}
