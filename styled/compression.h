#pragma once
// The lists' own LZ compressor: one block of up to 65534 bytes at a time
// (literals, copies of 3..18 bytes from the last 4096, runs of 16..4095
// equal bytes), and the block stream that container files and compressed
// list items store. The bytes are a stored format and must not change.
#include <QByteArray>
#include <QIODevice>
#include <cstdint>
#include <functional>
#include <span>

// Input bytes of one block of a block stream.
constexpr int StyStreamBlockInput = 0x800D; // 32781
// The largest stored block length: a stored block of a full input.
constexpr int StyStreamBlockMax = StyStreamBlockInput + 1;
// The compressor may write this far beyond the input size before it falls
// back to storing the block.
constexpr int StyCompressSlack = 6;
// The largest input of one block: its stored form still has a 16-bit size.
constexpr int StyMaxBlockInput = 0xFFFE;
// A block of a few bytes can stand for up to 32781, so a small stream can
// claim gigabytes. A block stream decompresses to no more than this unless
// its reader says less (the lists' reads say less: see StyReadObject).
constexpr qint64 StyMaxObjectSize = 256 * 1024 * 1024;

// Compresses `source` (at most StyMaxBlockInput bytes) into `dest`, which
// holds at least source.size() + StyCompressSlack bytes; returns the block
// size: at most source.size() + 1, a stored block when compression does not
// pay. Raises qv::Exception for a larger input or a smaller destination.
int StyCompress(std::span<const uint8_t> source, std::span<uint8_t> dest);
// Decompresses one block into `dest`; returns the bytes written. Damaged
// input raises EStyDamagedData, and nothing is read or written out of bounds.
int StyDecompress(std::span<const uint8_t> source, std::span<uint8_t> dest);

// The same on byte arrays; decompression yields at most `maxOutput` bytes.
QByteArray StyCompress(const QByteArray& source);
QByteArray StyDecompress(const QByteArray& block, int maxOutput = StyMaxBlockInput);

// Writes `count` bytes of `source` as a block stream: an Int32 total (4 plus
// the length of each block, summed), then per StyStreamBlockInput input
// bytes an Int32 block length and the block. The total is written last, by
// seeking back, so `dest` must be seekable. EReadError when the source
// ends early.
void StyCompressStream(QIODevice& source, QIODevice& dest, qint64 count);
// Reads one block stream from `source` and writes the bytes to `dest`.
// A total beyond the rest of a seekable source, block lengths outside
// 0..StyStreamBlockMax, blocks the total does not hold, damaged blocks, a
// truncated stream and more than `maxOutput` bytes raise EStyDamagedData (or
// EReadError), each before the bytes that break it are written.
void StyDecompressStream(QIODevice& source, QIODevice& dest, qint64 maxOutput = StyMaxObjectSize);

// The same, handing each block's bytes to `take` in order: a view into a
// buffer of StyStreamBlockInput bytes that the next block reuses. `take` may
// raise to stop the reading.
void StyReadBlockStream(QIODevice& source, const std::function<void(std::span<const uint8_t>)>& take);

// The same on byte arrays; `consumed` (when given) receives how many bytes
// the stream took, as more data may follow it.
QByteArray StyCompressStream(const QByteArray& data);
QByteArray StyDecompressStream(const QByteArray& stream, qint64* consumed = nullptr,
                               qint64 maxOutput = StyMaxObjectSize);
