/*
 * Provides the all-or-nothing read and write helpers over the stream interface, plus two streams:
 * one backed by a byte array and one on a file. The file stream either reads through a QFile or
 * writes through a regular-file writer, and every method branches on which of the two is set. In
 * create mode, written bytes gather in a pending buffer. That buffer is handed to the writer at 64
 * KiB and before any read, any seek that moves the position, any size query and Commit, so the
 * writer has every byte before it is asked anything. Both streams resolve seek targets through one
 * helper, which refuses negative positions.
 */
#include "report/byte_stream.h"

#include "platform/format.h"
#include "platform/regular_file.h"
#include "report/resource_strings.h"

#include <QFile>
#include <QtEndian>
#include <cstring>

void TBRByteStream::ReadBuffer(void* buffer, int64_t count)
{
    // A zero or negative count skips the call entirely, so an empty request never raises.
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
    // The bytes are little-endian whatever the host order, so a page file moves between machines
    // unchanged.
    return qFromLittleEndian<int32_t>(b);
}

void TBRByteStream::WriteInt32(int32_t v)
{
    unsigned char b[4];
    qToLittleEndian<int32_t>(v, b);
    WriteBuffer(b, 4);
}

// Resolves an offset against its origin. For example, soEnd with offset -4 on a 100-byte stream
// gives 96. Only a result below zero raises; a position past the end is allowed and left to each
// stream.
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
    // A position at or past the end, which Seek allows, reads nothing instead of failing;
    // ReadBuffer turns that short count into an error.
    if (count <= 0 || pos_ >= data_.size())
        return 0;
    // With 10 bytes, position 7 and a request for 8, three bytes are copied and the position
    // becomes 10.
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
    // Positions past the end are kept as they are; the next Write grows the array to reach them.
    pos_ = NewPosition(offset, origin, pos_, data_.size());
    return pos_;
}

TBRFileStream::TBRFileStream(const QString& fileName, Mode mode) : fileName_(fileName), mode_(mode)
{
    // Create mode sets only writer_ and read mode only file_.
    if (mode == fmCreate) {
        writer_ = std::make_unique<qv::TRegularFileWriter>();
        if (!writer_->Open(fileName)) {
            const QString reason =
                writer_->NotRegular() ? QString::fromUtf8(SBRNotRegularFile) : BRSystemErrorText(writer_->ErrorNumber());
            throw EBRError(qv::Format(QString::fromUtf8(SBRFileCreateError), {fileName, reason}));
        }
        return;
    }
    file_ = std::make_unique<QFile>(fileName);
    if (!file_->open(QIODevice::ReadOnly))
        throw EBRError(qv::Format(QString::fromUtf8(SBRFileOpenError), {fileName, BRFileErrorText(*file_)}));
}

TBRFileStream::~TBRFileStream() = default;

void TBRFileStream::Flush()
{
    if (pending_.isEmpty())
        return;
    const bool ok = writer_->Write(pending_.constData(), pending_.size());
    // Cleared even when the write failed, so a later flush never sends the same bytes a second
    // time.
    pending_.clear();
    if (!ok)
        throw EBRError(qv::Format(QString::fromUtf8(SBRFileCreateError), {fileName_, BRSystemErrorText(writer_->ErrorNumber())}));
}

void TBRFileStream::Commit()
{
    // A read-mode stream, or a writer that is no longer open, has nothing to put in place, so
    // Commit returns quietly.
    if (mode_ != fmCreate || !writer_->IsOpen())
        return;
    Flush();
    if (!writer_->Commit())
        throw EBRError(qv::Format(QString::fromUtf8(SBRFileCreateError), {fileName_, BRSystemErrorText(writer_->ErrorNumber())}));
}

int64_t TBRFileStream::Read(void* buffer, int64_t count)
{
    if (count <= 0)
        return 0;
    // Flushing first lets a read see bytes written earlier. pos_ is then taken from the writer,
    // because the read moved the writer's position.
    if (writer_) {
        Flush();
        const int64_t n = writer_->Read(static_cast<char*>(buffer), count);
        pos_ = writer_->Position();
        // A negative result means failure and is reported as nothing read, so ReadBuffer raises.
        return n < 0 ? 0 : n;
    }
    int64_t n = file_->read(static_cast<char*>(buffer), count);
    return n < 0 ? 0 : n;
}

int64_t TBRFileStream::Write(const void* buffer, int64_t count)
{
    if (count <= 0)
        return 0;
    // A read-mode stream accepts no bytes; the zero count makes WriteBuffer raise.
    if (!writer_)
        return 0;
    // Gathered, so that many small writes cost few system calls.
    pending_.append(static_cast<const char*>(buffer), static_cast<qsizetype>(count));
    // pos_ counts bytes still pending, which the writer's own position does not yet include.
    pos_ += count;
    if (pending_.size() >= 65536)
        Flush();
    return count;
}

int64_t TBRFileStream::Seek(int64_t offset, Origin origin)
{
    if (!writer_) {
        int64_t p = NewPosition(offset, origin, file_->pos(), file_->size());
        if (!file_->seek(p))
            throw EBRError(QString::fromUtf8(SBRSeekError));
        return p;
    }
    // Position() comes here, and answering from pos_ avoids a flush on every position query.
    if (origin == soCurrent && offset == 0)
        return pos_;
    // Flushed before the target is computed, so the writer's size includes the pending bytes and a
    // seek from the end lands after them.
    Flush();
    const int64_t p = NewPosition(offset, origin, pos_, writer_->Size());
    if (writer_->Seek(p) != p)
        throw EBRError(QString::fromUtf8(SBRSeekError));
    pos_ = p;
    return p;
}

int64_t TBRFileStream::Size()
{
    if (!writer_)
        return file_->size();
    Flush();
    return writer_->Size();
}
