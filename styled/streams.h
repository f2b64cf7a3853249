#pragma once
// Binary reading and writing on QIODevice for the lists' stored formats:
// exact reads that raise instead of coming back short, little-endian Int32,
// short strings in the Western code page, files opened with the library's
// messages, and the object format (a sized or compressed blob).
#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class QFile;

// Reads exactly `count` bytes; EReadError when the data ends first.
void StyReadBuffer(QIODevice& s, void* buffer, qint64 count);
QByteArray StyReadBytes(QIODevice& s, qint64 count);
// Writes every byte; EWriteError otherwise.
void StyWriteBuffer(QIODevice& s, const void* buffer, qint64 count);
inline void StyWriteBytes(QIODevice& s, const QByteArray& b) { StyWriteBuffer(s, b.constData(), b.size()); }

uint8_t StyReadByte(QIODevice& s);
void StyWriteByte(QIODevice& s, uint8_t v);
int32_t StyReadInt32(QIODevice& s);
void StyWriteInt32(QIODevice& s, int32_t v);
// One length byte, then the characters in code page 1252 (longer texts are cut at 255 bytes).
QString StyReadShortString(QIODevice& s);
void StyWriteShortString(QIODevice& s, const QString& text);

// Text in code page 1252 and back; bytes the page leaves undefined read as
// the character of the same number.
QByteArray StyToAnsi(const QString& text);
QString StyFromAnsi(const QByteArray& bytes);

// Bytes from the position to the end; 0 for a sequential device.
qint64 StyRemaining(const QIODevice& s);
// Moves to `pos`; EReadError when the device refuses.
void StySeek(QIODevice& s, qint64 pos);

// A regular file opened for reading; EFOpenError with the file name
// otherwise (also, without waiting, for a fifo, a device or a folder).
std::unique_ptr<QFile> StyOpenFileRead(const QString& fileName);
// A file created (or emptied) for writing; EFCreateError otherwise.
std::unique_ptr<QFile> StyCreateFile(const QString& fileName);

// The object format: uncompressed the Int32 size of the object's bytes and
// the bytes; compressed the bytes as a compressed block stream.
void StyWriteObject(QIODevice& s, const QByteArray& object, bool compressed);

// Texts read by one read of a file, list item or container, in all: a list
// keeps captions and short lines, and every line costs a string of its own.
constexpr qint64 StyMaxUndeclaredSize = 4 * 1024 * 1024;
// Objects read by one read, in all, whatever their kind and however many
// index entries lead to the same bytes.
constexpr qint64 StyMaxReadSize = 128 * 1024 * 1024;

// What one object of the object format may take. A bitmap file image and a
// wave say their size in their first bytes; a text says nothing, so all the
// texts of one read share StyMaxUndeclaredSize.
struct TStyObjectLimit {
    // The kind in messages ("bitmap", "wave", "texts").
    const char* What = "texts";
    // How many first bytes tell the size (0: the object tells none).
    int HeadSize = 0;
    // The whole size those bytes declare; -1 when they are not of the kind.
    // May raise (through StyBeyondLimit) for a size the kind's reader would
    // refuse.
    std::function<qint64(const QByteArray& head)> Declared;
    // The most the kind's reader accepts, for a kind that declares its size.
    qint64 MaxSize = StyMaxReadSize;
    // Raises the kind's own error for bytes that are not of the kind or run
    // past the size they declare.
    std::function<void()> Refuse;
    // Raises the kind's exception with `message` (a limit's text); EReadError
    // when not given.
    std::function<void(const QString& message)> Raise;
};

// The object's bytes. A stored size that does not fit the data raises
// EStyDamagedData. An object beyond its kind's limit or beyond what the
// current read may still take is refused with the limit's text, a
// compressed one before the block that would take it there; a compressed
// object that runs past what its head declares raises limit.Refuse. Its
// buffer never grows beyond what it may take.
QByteArray StyReadObject(QIODevice& s, bool compressed, const TStyObjectLimit& limit = {});

// Raises the library's text for `what` beyond `limit` bytes, with the name of
// the file the current read is of when it has one, through `raise`
// (EReadError when not given).
[[noreturn]] void StyBeyondLimit(const char* what, qint64 limit,
                                 const std::function<void(const QString& message)>& raise = {});
// Counts `bytes` more that the current read keeps (a picture made of a
// file image larger than it); beyond the read's allowance StyBeyondLimit.
void StyChargeRead(qint64 bytes, const std::function<void(const QString& message)>& raise = {});

// One read of stored list items: while the outermost of these lives, every
// object read on this thread counts against one allowance of StyMaxReadSize
// bytes, StyMaxUndeclaredSize of them texts. A read of a file names it, and
// its limits' messages name it too.
class TStyReadAllowance {
public:
    explicit TStyReadAllowance(const QString& fileName = QString());
    ~TStyReadAllowance();
    TStyReadAllowance(const TStyReadAllowance&) = delete;
    TStyReadAllowance& operator=(const TStyReadAllowance&) = delete;
    // Bytes the current read has taken so far (0 outside any read).
    static qint64 Taken();
};
