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

// A file opened for reading; EFOpenError with the file name otherwise.
std::unique_ptr<QFile> StyOpenFileRead(const QString& fileName);
// A file created (or emptied) for writing; EFCreateError otherwise.
std::unique_ptr<QFile> StyCreateFile(const QString& fileName);

// The object format: uncompressed the Int32 size of the object's bytes and
// the bytes; compressed the bytes as a compressed block stream.
void StyWriteObject(QIODevice& s, const QByteArray& object, bool compressed);

// What an object of the object format may grow to. A bitmap file image and a
// wave say their size in their first bytes; a text says nothing, so all the
// texts of one read share StyMaxUndeclaredSize.
struct TStyObjectLimit {
    // How many first bytes tell the size (0: the object tells none).
    int HeadSize = 0;
    // The whole size those bytes declare; -1 when they are not of the kind.
    std::function<qint64(const QByteArray& head)> Declared;
    // Raises the kind's own error for an object beyond its size.
    std::function<void()> Refuse;
};
// Texts decompressed by one read of a list item or container, in all.
constexpr qint64 StyMaxUndeclaredSize = 8 * 1024 * 1024;

// The object's bytes. A stored size that does not fit the data raises
// EStyDamagedData. A compressed object is refused (by limit.Refuse, else
// EReadError) before the block that would take it beyond what its head
// declares, beyond StyMaxObjectSize, or beyond what the current read may
// still decompress; its buffer never grows beyond that.
QByteArray StyReadObject(QIODevice& s, bool compressed, const TStyObjectLimit& limit = {});

// One read of stored list items: while the outermost of these lives, every
// object decompressed on this thread counts against one allowance of
// StyMaxObjectSize bytes, StyMaxUndeclaredSize of them texts.
class TStyReadAllowance {
public:
    TStyReadAllowance();
    ~TStyReadAllowance();
    TStyReadAllowance(const TStyReadAllowance&) = delete;
    TStyReadAllowance& operator=(const TStyReadAllowance&) = delete;
};
