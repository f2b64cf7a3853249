// The block compressor and decompressor and the block stream around them.
#include "styled/compression.h"

#include "styled/errors.h"
#include "styled/resource_strings.h"
#include "styled/streams.h"

#include <QBuffer>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

namespace {

constexpr uint8_t CompressedBlock = 0x40;
constexpr uint8_t StoredBlock = 0x80;
constexpr int MinRun = 16;
constexpr int MaxRun = 4095;
constexpr int MinCopy = 3;
constexpr int MaxCopy = 18;
constexpr int Window = 4096;
constexpr uint16_t NoPosition = 0xFFFF;

[[noreturn]] void Damaged(const QString& detail)
{
    throw EStyDamagedData(StyFormatText(SStyDamagedCompressed, {detail}));
}

// The stored bytes depend on this exact hash, product overflow included.
inline unsigned Hash(const uint8_t* p)
{
    const uint32_t key = ((((static_cast<uint32_t>(p[0]) << 4) ^ p[1]) << 4) ^ p[2]);
    return ((key * 40543u) >> 4) & 0xFFF;
}

inline void PutWord(uint8_t* p, unsigned w)
{
    p[0] = static_cast<uint8_t>(w >> 8);
    p[1] = static_cast<uint8_t>(w);
}

// A fixed-size copy through registers: `to` and `from` may be as close as
// the piece is long, so the piece is read whole before it is written.
template <size_t N>
inline void CopyPiece(uint8_t* to, const uint8_t* from)
{
    uint8_t piece[N];
    std::memcpy(piece, from, N);
    std::memcpy(to, piece, N);
}

// Copies a copy item of `len` (at most MaxCopy) bytes from `offset` back to
// `to`, which has room for 24, in pieces that each read only bytes already
// written; what a piece writes beyond `len` is overwritten later. A copy
// closer than eight repeats its first `offset` bytes: after eight bytes done
// one at a time, it goes on from the nearest multiple of `offset` that is at
// least eight back, where the pattern is the same.
inline void CopyMatch(uint8_t* to, size_t offset)
{
    const uint8_t* from = to - offset;
    if (offset >= 16) {
        CopyPiece<16>(to, from);
        CopyPiece<8>(to + 16, from + 16);
    } else if (offset >= 8) {
        CopyPiece<8>(to, from);
        CopyPiece<8>(to + 8, from + 8);
        CopyPiece<8>(to + 16, from + 16);
    } else {
        for (size_t k = 0; k < 8; ++k)
            to[k] = from[k];
        static constexpr uint8_t Period[8] = {0, 8, 8, 9, 8, 10, 12, 14};
        from = to + 8 - Period[offset];
        CopyPiece<8>(to + 8, from);
        CopyPiece<8>(to + 16, from + 8);
    }
}

// Bits of a byte in reverse order: a control word's first item is its top
// bit, and the loop below takes items from the bottom.
constexpr std::array<uint8_t, 256> ReversedBytes = [] {
    std::array<uint8_t, 256> r{};
    for (unsigned b = 0; b < 256; ++b)
        for (unsigned k = 0; k < 8; ++k)
            if (b & (1u << k))
                r[b] |= static_cast<uint8_t>(0x80u >> k);
    return r;
}();

// The control word in the top half, one marker bit below it: when only the
// marker is left at the top, the word's items are done.
constexpr uint32_t WordDone = 0x80000000u;
inline uint32_t Control(unsigned word) { return (word << 16) | 0x8000u; }

// What one word can take at most: it reads 16 x 2 bytes of items after its
// own two and 16 literals at once; it writes 16 x MaxCopy bytes and a
// piece's tail of 24.
constexpr size_t WordIn = 2 + 16 * 2 + 16;
constexpr size_t WordOut = 16 * MaxCopy + 24;

// Decodes whole words from `p` (a control word) while each is within reach of
// both ends, and at least 16 bytes are written, so that its literals and
// copies need no checks of their own but the start of a copy. Each turn
// takes the literals before the next copy in one piece, then the copy: no
// branch on what the next item is, and no turn waits on the last one's bit
// count. Returns at a word's end (the control word done) or at a run, which
// the caller's checked path takes, with the control word as it stands there.
uint32_t DecodeWords(const uint8_t* src, size_t size, size_t& p, uint8_t* out, size_t cap, size_t& op)
{
    const uint8_t* ip = src + p;
    const uint8_t* const ipLast = src + size - WordIn;
    // Bytes written beyond the first 16: a copy from at least 16 back and
    // no further than the start is the usual one, found with one test.
    uint8_t* const base = out + 16;
    size_t done = op - 16;
    const size_t doneLast = cap - 16 - WordOut;
    do {
        const unsigned word = (ip[0] << 8) | ip[1];
        ip += 2;
        // Sixteen literals (noise in a sound or a picture): the next word's
        // place is known without waiting for this one's bits.
        if (word == 0) {
            std::memcpy(base + done, ip, 16);
            done += 16;
            ip += 16;
            continue;
        }
        // Bit k set: item k is a copy or a run; bit 16 ends the word.
        uint32_t copies = (ReversedBytes[word & 0xFF] << 8) | ReversedBytes[word >> 8] | 0x10000u;
        unsigned at = 0;
        for (;;) {
            const unsigned next = static_cast<unsigned>(__builtin_ctz(copies));
            std::memcpy(base + done, ip, 16); // the rest is overwritten later
            done += next - at;
            ip += next - at;
            if (next == 16)
                break;
            const unsigned item = (ip[0] << 8) | ip[1];
            const size_t offset = item >> 4;
            uint8_t* const o = base + done;
            if (offset - 16 <= done) {
                CopyPiece<16>(o, o - offset);
                CopyPiece<8>(o + 16, o - offset + 16);
            } else if (offset == 0) {
                p = static_cast<size_t>(ip - src);
                op = done + 16;
                return Control(word) << next;
            } else if (offset > done + 16) {
                Damaged(StyFormatText(SStyCopyBeforeStart, {static_cast<qint64>(offset), static_cast<qint64>(done + 16)}));
            } else {
                CopyMatch(o, offset);
            }
            done += (item & 15) + MinCopy;
            ip += 2;
            at = next + 1;
            copies &= copies - 1;
        }
    } while (ip <= ipLast && done <= doneLast);
    p = static_cast<size_t>(ip - src);
    op = done + 16;
    return WordDone;
}

} // namespace

int StyCompress(std::span<const uint8_t> source, std::span<uint8_t> dest)
{
    const int size = static_cast<int>(source.size());
    if (source.size() > static_cast<size_t>(StyMaxBlockInput))
        throw qv::Exception(StyFormatText(SStyBlockTooLarge, {size, StyMaxBlockInput}));
    if (dest.size() < source.size() + StyCompressSlack)
        throw qv::Exception(
            StyFormatText(SStyBlockBufferTooSmall, {static_cast<qint64>(dest.size()), size + StyCompressSlack}));
    const uint8_t* src = source.data();
    uint8_t* out = dest.data();

    std::array<uint16_t, 4096> table;
    table.fill(NoPosition);
    out[0] = CompressedBlock;
    int controlAt = 1;
    int op = 3;
    unsigned control = 0;
    int items = 0;
    int i = 0;
    while (i < size && op <= size) {
        if (items == 16) {
            PutWord(out + controlAt, control);
            controlAt = op;
            op += 2;
            items = 0;
        }
        const uint8_t b = src[i];
        int n = 1;
        while (n < MaxRun && i + n < size && src[i + n] == b)
            ++n;
        if (n >= MinRun) {
            out[op++] = 0;
            out[op++] = static_cast<uint8_t>((n - MinRun) >> 8);
            out[op++] = static_cast<uint8_t>(n - MinRun);
            out[op++] = b;
            i += n;
            control = (control << 1) | 1;
            ++items;
            continue;
        }
        // The hash needs three bytes; the last two positions can only be
        // literals anyway, since a copy needs three.
        if (i + 2 < size) {
            const unsigned h = Hash(src + i);
            const uint16_t c = table[h];
            table[h] = static_cast<uint16_t>(i);
            if (c != NoPosition && i - c < Window) {
                int count = 0;
                while (count < MaxCopy && i + count < size && src[i + count] == src[c + count])
                    ++count;
                if (count >= MinCopy) {
                    PutWord(out + op, static_cast<unsigned>((i - c) * 16 + (count - MinCopy)));
                    op += 2;
                    i += count;
                    control = (control << 1) | 1;
                    ++items;
                    continue;
                }
            }
        }
        out[op++] = b;
        ++i;
        control <<= 1;
        ++items;
    }
    PutWord(out + controlAt, control << (16 - items));
    if (op > size) {
        out[0] = StoredBlock;
        std::copy(src, src + size, out + 1);
        return size + 1;
    }
    return op;
}

int StyDecompress(std::span<const uint8_t> source, std::span<uint8_t> dest)
{
    const size_t size = source.size();
    if (size == 0)
        return 0;
    const uint8_t* src = source.data();
    const size_t cap = dest.size();
    if (src[0] == StoredBlock) {
        if (size - 1 > cap)
            Damaged(StyFormatText(SStyOutputTooLarge, {static_cast<qint64>(cap)}));
        std::copy(src + 1, src + size, dest.data());
        return static_cast<int>(size - 1);
    }
    if (src[0] != CompressedBlock)
        Damaged(StyFormatText(SStyBadBlockKind, {static_cast<int>(src[0])}));
    if (size < 4)
        return 0;
    uint8_t* out = dest.data();
    size_t op = 0;
    size_t p = 3;
    auto word = [&](size_t at) { return Control((src[at] << 8) | src[at + 1]); };
    uint32_t control = word(1);
    auto need = [&](size_t n) {
        if (size - p < n)
            Damaged(QString::fromUtf8(SStyItemBeyondBlock));
    };
    auto room = [&](size_t n) {
        if (cap - op < n)
            Damaged(StyFormatText(SStyOutputTooLarge, {static_cast<qint64>(cap)}));
    };
    while (p < size) {
        if (control == WordDone) {
            need(2);
            if (op >= 16 && size - p >= WordIn && cap - op >= WordOut)
                control = DecodeWords(src, size, p, out, cap, op);
            else {
                control = word(p);
                p += 2;
            }
            continue;
        }
        if (const int literals = std::countl_zero(control)) {
            // Every literal the word marks in a row, in one copy.
            const size_t n = std::min(static_cast<size_t>(literals), size - p);
            room(n);
            if (size - p >= 16 && cap - op >= 16)
                std::memcpy(out + op, src + p, 16); // fixed size: no call; the rest is overwritten later
            else
                std::memcpy(out + op, src + p, n);
            op += n;
            p += n;
            control <<= literals;
            continue;
        }
        need(2);
        const size_t offset = (static_cast<size_t>(src[p]) << 4) | (src[p + 1] >> 4);
        if (offset != 0) {
            const size_t len = (src[p + 1] & 15) + MinCopy;
            if (offset > op)
                Damaged(StyFormatText(SStyCopyBeforeStart, {static_cast<qint64>(offset), static_cast<qint64>(op)}));
            room(len);
            if (cap - op >= 24)
                CopyMatch(out + op, offset);
            else
                for (size_t k = 0; k < len; ++k)
                    out[op + k] = out[op + k - offset];
            op += len;
            p += 2;
        } else {
            need(4);
            const size_t len = ((static_cast<size_t>(src[p + 1]) << 8) | src[p + 2]) + MinRun;
            room(len);
            std::memset(out + op, src[p + 3], len);
            op += len;
            p += 4;
        }
        control <<= 1;
    }
    return static_cast<int>(op);
}

QByteArray StyCompress(const QByteArray& source)
{
    QByteArray out(source.size() + StyCompressSlack, Qt::Uninitialized);
    const int n = StyCompress(std::span(reinterpret_cast<const uint8_t*>(source.constData()), source.size()),
                              std::span(reinterpret_cast<uint8_t*>(out.data()), out.size()));
    out.truncate(n);
    return out;
}

QByteArray StyDecompress(const QByteArray& block, int maxOutput)
{
    QByteArray out(maxOutput, Qt::Uninitialized);
    const int n = StyDecompress(std::span(reinterpret_cast<const uint8_t*>(block.constData()), block.size()),
                                std::span(reinterpret_cast<uint8_t*>(out.data()), out.size()));
    out.truncate(n);
    return out;
}

void StyCompressStream(QIODevice& source, QIODevice& dest, qint64 count)
{
    const qint64 start = dest.pos();
    StyWriteInt32(dest, 0);
    std::vector<uint8_t> in(StyStreamBlockInput);
    std::vector<uint8_t> out(StyStreamBlockInput + StyCompressSlack);
    qint64 total = 0;
    while (count > 0) {
        const int n = static_cast<int>(std::min<qint64>(count, StyStreamBlockInput));
        StyReadBuffer(source, in.data(), n);
        const int len = StyCompress(std::span(in.data(), n), out);
        StyWriteInt32(dest, len);
        StyWriteBuffer(dest, out.data(), len);
        total += 4 + len;
        count -= n;
    }
    const qint64 end = dest.pos();
    StySeek(dest, start);
    StyWriteInt32(dest, static_cast<int32_t>(total));
    StySeek(dest, end);
}

namespace {

// Reads one block stream from `source` and hands each block's bytes to
// `take`. Block lengths outside 0..StyStreamBlockMax, blocks the total does
// not hold and a truncated stream raise.
template <typename Take>
void ReadBlocks(QIODevice& source, Take&& take)
{
    const int32_t declared = StyReadInt32(source);
    if (declared < 0)
        Damaged(StyFormatText(SStyBadStreamTotal, {declared}));
    // A total beyond what is left is refused before any block is read:
    // the read would end early anyway.
    if (!source.isSequential() && declared > StyRemaining(source))
        throw EReadError(QString::fromUtf8(SStyReadError));
    std::vector<uint8_t> in(StyStreamBlockMax);
    // A total of 0 is the stream of no bytes: it has no block to read.
    int64_t total = declared;
    while (total > 0) {
        const int32_t len = StyReadInt32(source);
        if (len < 0 || len > StyStreamBlockMax)
            Damaged(StyFormatText(SStyBadBlockLength, {len, StyStreamBlockMax}));
        if (4 + static_cast<int64_t>(len) > total)
            Damaged(StyFormatText(SStyBadStreamTotal, {declared}));
        StyReadBuffer(source, in.data(), len);
        take(std::span<const uint8_t>(in.data(), static_cast<size_t>(len)));
        total -= 4 + static_cast<int64_t>(len);
    }
}

} // namespace

void StyReadBlockStream(QIODevice& source, const std::function<void(std::span<const uint8_t>)>& take)
{
    std::vector<uint8_t> out(StyStreamBlockInput);
    ReadBlocks(source, [&](std::span<const uint8_t> block) {
        const int n = StyDecompress(block, out);
        take(std::span<const uint8_t>(out.data(), static_cast<size_t>(n)));
    });
}

void StyDecompressStream(QIODevice& source, QIODevice& dest, qint64 maxOutput)
{
    qint64 written = 0;
    StyReadBlockStream(source, [&](std::span<const uint8_t> bytes) {
        if (static_cast<qint64>(bytes.size()) > maxOutput - written)
            Damaged(StyFormatText(SStyOutputTooLarge, {maxOutput}));
        StyWriteBuffer(dest, bytes.data(), static_cast<qint64>(bytes.size()));
        written += static_cast<qint64>(bytes.size());
    });
}

QByteArray StyCompressStream(const QByteArray& data)
{
    QBuffer in;
    in.setData(data);
    in.open(QIODevice::ReadOnly);
    QByteArray stream;
    QBuffer out(&stream);
    out.open(QIODevice::ReadWrite);
    StyCompressStream(in, out, data.size());
    out.close();
    return stream;
}

QByteArray StyDecompressStream(const QByteArray& stream, qint64* consumed, qint64 maxOutput)
{
    QBuffer in;
    in.setData(stream);
    in.open(QIODevice::ReadOnly);
    QByteArray data;
    // Each block straight into the end of the result, which may thereby
    // grow one block beyond the limit, never more.
    ReadBlocks(in, [&](std::span<const uint8_t> block) {
        const qsizetype at = data.size();
        data.resize(at + StyStreamBlockInput);
        const int n = StyDecompress(block, std::span(reinterpret_cast<uint8_t*>(data.data()) + at, StyStreamBlockInput));
        if (n > maxOutput - at)
            Damaged(StyFormatText(SStyOutputTooLarge, {maxOutput}));
        data.resize(at + n);
    });
    if (consumed)
        *consumed = in.pos();
    return data;
}
