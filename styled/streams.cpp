// Exact reads and writes, little-endian integers, short strings, files and
// the object format of the lists' stored items.
#include "styled/streams.h"

#include "platform/code_pages.h"
#include "styled/compression.h"
#include "styled/errors.h"
#include "styled/resource_strings.h"

#include <QBuffer>
#include <QFile>
#include <QtEndian>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void StyReadBuffer(QIODevice& s, void* buffer, qint64 count)
{
    if (count <= 0)
        return;
    if (s.read(static_cast<char*>(buffer), count) != count)
        throw EReadError(QString::fromUtf8(SStyReadError));
}

QByteArray StyReadBytes(QIODevice& s, qint64 count)
{
    // Never allocate more than the data can hold.
    if (count < 0 || (!s.isSequential() && count > StyRemaining(s)))
        throw EReadError(QString::fromUtf8(SStyReadError));
    QByteArray b(count, Qt::Uninitialized);
    StyReadBuffer(s, b.data(), count);
    return b;
}

void StyWriteBuffer(QIODevice& s, const void* buffer, qint64 count)
{
    if (count <= 0)
        return;
    if (s.write(static_cast<const char*>(buffer), count) != count)
        throw EWriteError(QString::fromUtf8(SStyWriteError));
}

uint8_t StyReadByte(QIODevice& s)
{
    uint8_t b;
    StyReadBuffer(s, &b, 1);
    return b;
}

void StyWriteByte(QIODevice& s, uint8_t v) { StyWriteBuffer(s, &v, 1); }

int32_t StyReadInt32(QIODevice& s)
{
    uint8_t b[4];
    StyReadBuffer(s, b, 4);
    return qFromLittleEndian<int32_t>(b);
}

void StyWriteInt32(QIODevice& s, int32_t v)
{
    uint8_t b[4];
    qToLittleEndian(v, b);
    StyWriteBuffer(s, b, 4);
}

QByteArray StyToAnsi(const QString& text) { return qv::ToCodePage(text, 1252); }

QString StyFromAnsi(const QByteArray& bytes)
{
    const qv::CodePageTable& page = qv::CodePageChars(1252);
    QString s;
    s.reserve(bytes.size());
    for (char c : bytes) {
        const auto b = static_cast<uint8_t>(c);
        const char32_t u = page[b] ? page[b] : b;
        s.append(QChar(static_cast<char16_t>(u)));
    }
    return s;
}

QString StyReadShortString(QIODevice& s)
{
    const uint8_t len = StyReadByte(s);
    return StyFromAnsi(StyReadBytes(s, len));
}

void StyWriteShortString(QIODevice& s, const QString& text)
{
    const QByteArray b = StyToAnsi(text).left(255);
    StyWriteByte(s, static_cast<uint8_t>(b.size()));
    StyWriteBytes(s, b);
}

qint64 StyRemaining(const QIODevice& s)
{
    if (s.isSequential())
        return 0;
    return std::max<qint64>(0, s.size() - s.pos());
}

void StySeek(QIODevice& s, qint64 pos)
{
    if (!s.seek(pos))
        throw EReadError(QString::fromUtf8(SStyReadError));
}

std::unique_ptr<QFile> StyOpenFileRead(const QString& fileName)
{
    // Opened without waiting, so that a fifo without a writer never holds
    // the program, and only a regular file is read: a device never ends.
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFL, O_RDONLY) != 0) {
        if (fd >= 0)
            ::close(fd);
        throw EFOpenError(StyFormatText(SStyFOpenError, {fileName}));
    }
    auto f = std::make_unique<QFile>(fileName);
    if (!f->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw EFOpenError(StyFormatText(SStyFOpenError, {fileName}));
    }
    return f;
}

std::unique_ptr<QFile> StyCreateFile(const QString& fileName)
{
    auto f = std::make_unique<QFile>(fileName);
    if (!f->open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EFCreateError(StyFormatText(SStyFCreateError, {fileName}));
    return f;
}

void StyWriteObject(QIODevice& s, const QByteArray& object, bool compressed)
{
    if (!compressed) {
        StyWriteInt32(s, static_cast<int32_t>(object.size()));
        StyWriteBytes(s, object);
        return;
    }
    StyWriteBytes(s, StyCompressStream(object));
}

namespace {

struct Allowance {
    int depth = 0;
    qint64 total = 0;      // bytes read by this read
    qint64 undeclared = 0; // of them, objects that declare no size
    QString fileName;
};
thread_local Allowance CurrentRead;

[[noreturn]] void Refuse(const TStyObjectLimit& limit)
{
    if (limit.Refuse)
        limit.Refuse();
    throw EReadError(QString::fromUtf8(SStyReadError));
}

[[noreturn]] void Beyond(const Allowance& read, const char* what, qint64 limit,
                         const std::function<void(const QString&)>& raise)
{
    const QString message = read.fileName.isEmpty()
        ? StyFormatText(SStyBeyondLimit, {QString::fromUtf8(what), limit})
        : StyFormatText(SStyBeyondLimitInFile, {read.fileName, QString::fromUtf8(what), limit});
    if (raise)
        raise(message);
    throw EReadError(message);
}

// Raises for an object that wants `wanted` bytes in all where it may not:
// the kind's limit, the texts' share or the read's allowance, whichever it
// is beyond; else it runs past what it declared.
[[noreturn]] void Over(const Allowance& read, const TStyObjectLimit& limit, bool declares, qint64 wanted)
{
    if (!declares && wanted > StyMaxUndeclaredSize - read.undeclared)
        Beyond(read, limit.What, StyMaxUndeclaredSize, limit.Raise);
    if (declares && wanted > limit.MaxSize)
        Beyond(read, limit.What, limit.MaxSize, limit.Raise);
    if (wanted > StyMaxReadSize - read.total)
        Beyond(read, SStyItemsOfOneRead, StyMaxReadSize, limit.Raise);
    Refuse(limit);
}

} // namespace

void StyBeyondLimit(const char* what, qint64 limit, const std::function<void(const QString&)>& raise)
{
    Beyond(CurrentRead, what, limit, raise);
}

void StyChargeRead(qint64 bytes, const std::function<void(const QString&)>& raise)
{
    if (CurrentRead.depth == 0 || bytes <= 0)
        return;
    if (bytes > StyMaxReadSize - CurrentRead.total)
        Beyond(CurrentRead, SStyItemsOfOneRead, StyMaxReadSize, raise);
    CurrentRead.total += bytes;
}

TStyReadAllowance::TStyReadAllowance(const QString& fileName)
{
    if (CurrentRead.depth++ == 0) {
        CurrentRead.total = CurrentRead.undeclared = 0;
        CurrentRead.fileName = fileName;
    }
}

TStyReadAllowance::~TStyReadAllowance()
{
    if (--CurrentRead.depth == 0)
        CurrentRead.fileName.clear();
}

qint64 TStyReadAllowance::Taken() { return CurrentRead.depth > 0 ? CurrentRead.total : 0; }

QByteArray StyReadObject(QIODevice& s, bool compressed, const TStyObjectLimit& limit)
{
    // Outside any read an object has an allowance of its own.
    Allowance own;
    Allowance& read = CurrentRead.depth > 0 ? CurrentRead : own;
    const bool declares = limit.HeadSize > 0 && limit.Declared;
    const qint64 kindMax = declares ? std::min(limit.MaxSize, StyMaxReadSize) : StyMaxUndeclaredSize - read.undeclared;
    // The most this object may take: its kind's limit and what the read has left.
    qint64 bound = std::min(StyMaxReadSize - read.total, kindMax);
    if (!compressed) {
        const int32_t size = StyReadInt32(s);
        if (size < 0 || (!s.isSequential() && size > StyRemaining(s)))
            throw EStyDamagedData(StyFormatText(SStyDamagedItem, {StyFormatText(SStyBadObjectSize, {size})}));
        if (size > bound)
            Over(read, limit, declares, size);
        QByteArray out = StyReadBytes(s, size);
        // A head of the kind is held to the kind's limits; what is not of the
        // kind is left to the kind's reader.
        if (declares && size >= limit.HeadSize)
            limit.Declared(out.left(limit.HeadSize));
        read.total += size;
        if (!declares)
            read.undeclared += size;
        return out;
    }
    bool known = !declares;
    QByteArray out;
    StyReadBlockStream(s, [&](std::span<const uint8_t> bytes) {
        const qint64 n = static_cast<qint64>(bytes.size());
        if (!known && out.size() + n >= limit.HeadSize) {
            QByteArray head = out;
            head.append(reinterpret_cast<const char*>(bytes.data()), limit.HeadSize - out.size());
            const qint64 declared = limit.Declared(head);
            if (declared < 0)
                Refuse(limit);
            if (declared > bound)
                Over(read, limit, declares, declared);
            bound = declared;
            known = true;
        }
        if (n > bound - out.size()) {
            if (declares && known)
                Refuse(limit); // runs on past the size it declared
            Over(read, limit, declares, out.size() + n);
        }
        // Grow towards the bound, never past it.
        const qint64 need = out.size() + n;
        if (need > out.capacity())
            out.reserve(std::min(bound, std::max(need, 2 * static_cast<qint64>(out.size()))));
        out.append(reinterpret_cast<const char*>(bytes.data()), n);
    });
    read.total += out.size();
    if (!declares)
        read.undeclared += out.size();
    return out;
}
