// Reading the index of container files and loading single items from them.
#include "styled/container_files.h"

#include "styled/errors.h"
#include "styled/glyphs.h"
#include "styled/lists.h"
#include "styled/resource_strings.h"
#include "styled/streams.h"

#include <QFile>

namespace {

struct KindName {
    const char* signature;
    const char* ext;
};
// Indexed by TStyContainerKind value, so the rows must keep the enum's order, ckImageList (0)
// through ckRichTextList (5).
constexpr KindName Kinds[] = {
    {"StyIML30", "iml"}, {"StyBML30", "bmp"}, {"StyWVL30", "wav"},
    {"StySLL30", "txt"}, {"StyGLL50", "*"},   {"StyRTL50", "rtf"},
};

// Guards every index into Kinds: ckNone (6) and any other value outside 0..5 give empty strings in
// the callers below.
bool Known(TStyContainerKind kind) { return kind >= ckImageList && kind < ckNone; }

// Puts one number into `fmt` and wraps it, with the file name, in the damaged-container message;
// it never returns.
[[noreturn]] void Damaged(const QString& name, const char* fmt, qint64 value)
{
    const QString detail = StyFormatText(fmt, {value});
    throw EStyDamagedData(StyFormatText(SStyDamagedContainer, {name, detail}));
}

// The first offset an item can have: after the signature, the count and the index.
qint64 FirstItemOffset(qint64 count) { return StyContainerSignatureSize + 4 + 4 * count; }

} // namespace

QString StyContainerSignature(TStyContainerKind kind)
{
    return Known(kind) ? QString::fromLatin1(Kinds[kind].signature) : QString();
}

QString StyContainerExt(TStyContainerKind kind, bool withDot)
{
    if (!Known(kind))
        return QString();
    return (withDot ? QStringLiteral(".") : QString()) + QString::fromLatin1(Kinds[kind].ext);
}

TStyContainerKind StyReadContainerIndex(QIODevice& s, const QString& name, int32_t& count, QList<int32_t>* offsets)
{
    // The outputs are reset first, so a file that is not a container returns with count 0 and no
    // offsets.
    count = 0;
    if (offsets)
        offsets->clear();
    StySeek(s, 0);
    const QByteArray head = s.read(StyContainerSignatureSize);
    TStyContainerKind kind = ckNone;
    // A match needs all nine bytes: a length byte of 8, then the eight signature characters. The
    // signatures differ, so at most one kind matches.
    for (int k = ckImageList; k < ckNone; ++k)
        if (head.size() == StyContainerSignatureSize && head[0] == 8 && head.mid(1) == Kinds[k].signature)
            kind = static_cast<TStyContainerKind>(k);
    if (kind == ckNone)
        return kind;

    const qint64 size = s.size();
    // Four bytes must remain for the count; if not, the file is damaged and the message carries 0.
    if (size - s.pos() < 4)
        Damaged(name, SStyBadItemCount, 0);
    const int32_t n = StyReadInt32(s);
    // Every item needs its index entry and at least its flags byte.
    if (n > StyMaxListItems)
        throw EStyDamagedData(StyFormatText(
            SStyDamagedContainer, {name, StyFormatText(SStyTooManyItems, {n, StyMaxListItems})}));
    // Worked example: n = 10 puts the first item at 9 + 4 + 40 = 53, and ten flag bytes follow, so
    // the file needs at least 63 bytes. A negative n passes the limit check above and is caught
    // here.
    if (n < 0 || FirstItemOffset(n) + n > size)
        Damaged(name, SStyBadItemCount, n);
    count = n;
    if (!offsets)
        return kind;
    const qint64 first = FirstItemOffset(n);
    // Offsets may repeat or come in any order. Each one only has to lie after the index and before
    // the end of the file.
    for (int32_t i = 0; i < n; ++i) {
        const int32_t o = StyReadInt32(s);
        if (o < first || o >= size)
            Damaged(name, SStyBadItemOffset, o);
        offsets->append(o);
    }
    return kind;
}

TStyContainerKind StyReadContainerIndex(const QString& fileName, int32_t& count, QList<int32_t>* offsets)
{
    auto f = StyOpenFileRead(fileName);
    return StyReadContainerIndex(*f, fileName, count, offsets);
}

void StyLoadContainerItem(QIODevice& s, const QString& name, TStyContainerKind kind, const QList<int32_t>* offsets,
                          TStyListItem& item, int index)
{
    // Holds the offsets read here when the caller passed none; `offsets` then points at it.
    QList<int32_t> own;
    if (!offsets) {
        int32_t count = 0;
        // The file-open text with its "%s" unfilled, then the file name.
        if (StyReadContainerIndex(s, name, count, &own) != kind)
            throw qv::Exception(qv::Format(QStringLiteral("%s: %s"), {QString::fromUtf8(SStyFOpenError), name}));
        offsets = &own;
    }
    if (index < 0 || index >= offsets->size())
        throw qv::Exception(StyFormatText(SStyListIndexError, {index}));
    const int32_t o = (*offsets)[index];
    // A caller's offsets are checked only against the signature, the count and the file size. Here
    // the least accepted offset is 13, whatever the count.
    if (o < StyContainerSignatureSize + 4 || o >= s.size())
        Damaged(name, SStyBadItemOffset, o);
    StySeek(s, o);
    // Within a caller's read of the whole file this shares its allowance.
    const TStyReadAllowance read(name);
    item.LoadFromStream(s);
}

void StyLoadContainerItem(const QString& fileName, TStyContainerKind kind, const QList<int32_t>* offsets,
                          TStyListItem& item, int index)
{
    auto f = StyOpenFileRead(fileName);
    StyLoadContainerItem(*f, fileName, kind, offsets, item, index);
}

void StyLoadContainerItem(const QString& fileName, TStyContainerKind kind, const QList<int32_t>* offsets,
                          QImage& bitmap, int index)
{
    // Loads through a bitmap list item whatever `kind` says, then copies the image out of it.
    TStyBitmapListItem item;
    StyLoadContainerItem(fileName, kind, offsets, item, index);
    bitmap = item.Bitmap();
}

// ckRichTextList, ckNone and any other value yield nullptr.
std::unique_ptr<TStyListItem> StyCreateContainerItem(TStyContainerKind kind)
{
    switch (kind) {
    case ckImageList: return std::make_unique<TStyImageListItem>();
    case ckBitmapList: return std::make_unique<TStyBitmapListItem>();
    case ckWaveList: return std::make_unique<TStyWaveListItem>();
    case ckStringList: return std::make_unique<TStyStringListItem>();
    case ckGlyphList: return std::make_unique<TStyGlyphList>();
    default: return nullptr;
    }
}
