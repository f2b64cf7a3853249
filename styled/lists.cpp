// List items with their stored form, the containers, the four lists and the
// global container.
#include "styled/lists.h"

#include "styled/bitmap_file.h"
#include "styled/errors.h"
#include "styled/resource_strings.h"
#include "styled/streams.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QScopeGuard>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

namespace {

[[noreturn]] void DamagedItem(const QString& detail)
{
    // The detail goes into the SStyDamagedItem message of an EStyDamagedData, which ends the read.
    throw EStyDamagedData(StyFormatText(SStyDamagedItem, {detail}));
}

uint8_t PixelFormatFlag(TStySavePixelFormat f)
{
    // Only the three reduced formats have a flag; spfDefault, and any other value, stores none.
    switch (f) {
    case spfMono: return sfMono;
    case spf4bit: return sf4bit;
    case spf8bit: return sf8bit;
    default: return 0;
    }
}

TStySavePixelFormat PixelFormatOfFlags(uint8_t flags)
{
    // The flags are tested in the order mono, 4-bit, 8-bit, so mono wins when several are set;
    // with none set the format is spfDefault.
    if (flags & sfMono)
        return spfMono;
    if (flags & sf4bit)
        return spf4bit;
    if (flags & sf8bit)
        return spf8bit;
    return spfDefault;
}

// False when copying onto itself; raises the assignment error unless one
// class is derived from the other.
bool CopyAllowed(const QObject* source, const QObject* dest)
{
    // Copying onto itself is a silent no-op.
    if (source == dest)
        return false;
    // A null source goes to StyAssignError, and so do two classes where neither derives from the
    // other, such as a bitmap item and a string item.
    if (!source || !(source->metaObject()->inherits(dest->metaObject())
                     || dest->metaObject()->inherits(source->metaObject())))
        StyAssignError(source, dest);
    return true;
}

QImage ReadBitmapObject(QIODevice& s, bool compressed)
{
    // The object's read and decompression are charged against the DIB limit.
    const TStyObjectLimit limit = StyDIBObjectLimit();
    QByteArray image = StyReadObject(s, compressed, limit);
    const qint64 imageSize = image.size();
    QImage bitmap = StyReadDIB(std::move(image));
    // A picture larger than its file image takes more of the read.
    StyChargeRead(bitmap.sizeInBytes() - imageSize, limit.Raise);
    return bitmap;
}

void WriteBitmapObject(QIODevice& s, const QImage& bitmap, TStySavePixelFormat f, bool compressed)
{
    // A negative count (spfDefault) keeps the bitmap's own colour count; e.g. spf4bit writes 16
    // colours.
    const int colors = StySaveColorCount(f);
    StyWriteObject(s, StyDIBImage(bitmap, colors < 0 ? StyOwnColorCount(bitmap) : colors), compressed);
}

// A monochrome image of the given size with index 0 black and 1 white, all black.
QImage BlackMask(int w, int h)
{
    // An empty size gives a null image, e.g. the mask of an empty strip.
    if (w <= 0 || h <= 0)
        return QImage();
    QImage m(w, h, QImage::Format_Mono);
    // Filling with index 0 makes every pixel black, which in the lists' form means every pixel
    // shows.
    m.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    m.fill(0);
    return m;
}

// Pixels are ORed with an opaque alpha before the compare, so alpha is ignored and any pixel with
// RGB 255,255,255 counts as white.
constexpr QRgb White = 0xFFFFFFFFu;

// A mask in the lists' form: monochrome, index 0 black (shows), 1 white
// (transparent), white wherever `source` is white.
QImage ToMonoMask(const QImage& source)
{
    QImage m = BlackMask(source.width(), source.height());
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            if ((source.pixel(x, y) | 0xFF000000u) == White)
                m.setPixel(x, y, 1);
    return m;
}

// A white mask pixel marks a transparent image pixel; alpha is ignored as in ToMonoMask.
bool MaskedAt(const QImage& mask, int x, int y) { return (mask.pixel(x, y) | 0xFF000000u) == White; }

// Two images that are to share one strip get one format: their own when
// format and colour table agree, else 32 bits.
void Unify(QImage& a, QImage& b)
{
    // For example, two Indexed8 images with different palettes both become RGB32, and so does an
    // 8-bit image joined to a 32-bit strip.
    if (a.format() == b.format() && a.colorTable() == b.colorTable())
        return;
    a = a.convertToFormat(QImage::Format_RGB32);
    b = b.convertToFormat(QImage::Format_RGB32);
}

// Copies `w` columns of `src` from `sx` into `dst` at `dx`; both of one format.
void PutColumns(QImage& dst, int dx, const QImage& src, int sx, int w)
{
    const int h = std::min(dst.height(), src.height());
    const int depth = dst.depth();
    // Byte-sized depths copy whole row segments; at 32 bits, dx 16 starts 64 bytes into the row.
    // Depths below 8 bits are copied index by index. Only the rows both images have are copied,
    // and the caller keeps the columns in range.
    if (depth >= 8) {
        const int bpp = depth / 8;
        for (int y = 0; y < h; ++y)
            std::memcpy(dst.scanLine(y) + dx * bpp, src.constScanLine(y) + sx * bpp, static_cast<size_t>(w) * bpp);
        return;
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            dst.setPixel(dx + x, y, src.pixelIndex(sx + x, y));
}

// An image of the format and colour table of `like`.
QImage ImageLike(const QImage& like, int w, int h)
{
    QImage img(w, h, like.format());
    // A colour table is copied only for indexed formats of 8 bits or fewer.
    if (like.depth() <= 8)
        img.setColorTable(like.colorTable());
    return img;
}

// The picture of a cell, its masked pixels in `maskedColor`.
QImage CellImage(const TStyImageCell& cell, TColor maskedColor)
{
    // An unmasked cell comes back as the plain copy of its area.
    QImage img = cell.Image->copy(cell.Area);
    if (!cell.Mask)
        return img;
    // A masked cell goes to 32 bits so that any maskedColor can be set. The mask is read at the
    // same strip coordinates as the image, rows from 0.
    img = img.convertToFormat(QImage::Format_RGB32);
    const QRgb c = StyToQRgb(maskedColor);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (MaskedAt(*cell.Mask, cell.Area.x() + x, y))
                img.setPixel(x, y, c);
    return img;
}

// A cell placed and drawn by the core blit; a masked one through its mask.
void DrawCell(TStyCanvas& canvas, const TRect& rect, const TStyImageCell& cell, unsigned mode, uint32_t offset,
              unsigned flags, TRect& covered)
{
    // An unmasked cell leaves clipping and placement to StyDrawBitmapClipped.
    if (!cell.Mask) {
        StyDrawBitmapClipped(canvas, rect, cell.Image->copy(cell.Area), mode, offset, flags, covered);
        return;
    }
    // keepClip holds the clip that StySelectTargetClip selects on the target until this function
    // returns.
    std::optional<TStyClipScope> keepClip;
    StySelectTargetClip(canvas, rect, offset, flags, keepClip);
    const QImage mask = cell.Mask->copy(cell.Area);
    // The brush-copy and make-mask bits are dropped because the cell brings its own mask. The
    // picture is drawn with its masked pixels black, through that mask.
    const unsigned placement = mode & ~unsigned(bmBrushCopy | bmMakeMask);
    StyDrawBitmapMode(canvas, covered, CellImage(cell, clBlack), &mask, rect, placement | bmMasked, clNone);
}

[[noreturn]] void InvalidImageSize()
{
    throw EInvalidGraphicOperation(QString::fromUtf8(SStyInvalidImageSize));
}

} // namespace

// -1 means the image keeps its own colour count.
int StySaveColorCount(TStySavePixelFormat format)
{
    switch (format) {
    case spfMono: return 2;
    case spf4bit: return 16;
    case spf8bit: return 256;
    default: return -1;
    }
}

TStyItemHeader StyReadItemHeader(QIODevice& s)
{
    // The header is the flags byte, then a short string only with sfDescription, then an int32
    // only with sfIdent. StyWriteItemHeader writes exactly this order, so the two must change
    // together.
    TStyItemHeader h;
    h.Flags = StyReadByte(s);
    if (h.Flags & sfDescription)
        h.Description = StyReadShortString(s);
    if (h.Flags & sfIdent)
        h.Ident = StyReadInt32(s);
    return h;
}

void StyWriteItemHeader(QIODevice& s, const TStyItemHeader& header)
{
    StyWriteByte(s, header.Flags);
    if (header.Flags & sfDescription)
        StyWriteShortString(s, header.Description);
    if (header.Flags & sfIdent)
        StyWriteInt32(s, header.Ident);
}

// ---------------------------------------------------------------------------
// TStyListItem

TStyListItem::TStyListItem(QObject* owner) : TStyCustomComponent(owner) {}

TStyListItem::~TStyListItem()
{
    // An item deleted on its own removes itself from its container.
    if (container_)
        container_->Detach(this);
}

uint8_t TStyListItem::GetStoreFlags() const
{
    uint8_t f = 0;
    // The flags decide what the header and content carry. With no description, ident 0, no
    // compression and empty content the item is just the byte 0. With description "x" and ident 5
    // the flags hold sfDescription | sfIdent and both fields follow.
    if (compressed_)
        f |= sfCompressed;
    if (!description_.isEmpty())
        f |= sfDescription;
    if (ident_ != 0)
        f |= sfIdent;
    if (!IsEmpty())
        f |= sfContent;
    return f;
}

void TStyListItem::SaveToStream(QIODevice& s) const
{
    const uint8_t flags = GetStoreFlags();
    StyWriteItemHeader(s, {flags, description_, ident_});
    WriteContent(s, flags);
}

void TStyListItem::LoadFromStream(QIODevice& s)
{
    const TStyReadAllowance read;
    BeginUpdate();
    // If reading throws, ClearContent empties the item and the guard ends the update without a
    // notice, then the error goes on. On success EndUpdate(true) gives a single notice.
    auto unlock = qScopeGuard([this] { EndUpdate(false); });
    try {
        const TStyItemHeader h = StyReadItemHeader(s);
        compressed_ = h.Flags & sfCompressed;
        description_ = h.Description;
        // The int32 ident is cut to 16 bits: e.g. 70000 becomes 4464.
        ident_ = static_cast<uint16_t>(h.Ident);
        ReadContent(s, h.Flags);
    } catch (...) {
        ClearContent();
        throw;
    }
    unlock.dismiss();
    EndUpdate(true);
}

void TStyListItem::Assign(const TStyListItem* source)
{
    if (!CopyAllowed(source, this))
        return;
    BeginUpdate();
    compressed_ = source->compressed_;
    description_ = source->description_;
    ident_ = source->ident_;
    // Each kind copies its own content in AssignContent; a source of another kind leaves this item
    // empty.
    AssignContent(source);
    EndUpdate(true);
}

void TStyListItem::NotifyChanges()
{
    // While locked (between BeginUpdate and EndUpdate), changes are neither announced nor passed
    // to the container.
    if (Locked())
        return;
    TStyCustomComponent::NotifyChanges();
    if (container_)
        container_->ItemChanged(this);
}

// ---------------------------------------------------------------------------
// TStyCustomContainer

TStyCustomContainer::TStyCustomContainer(QObject* owner) : TStyBaseController(owner) {}

TStyCustomContainer::~TStyCustomContainer()
{
    MarkDestroying();
    FreeItems();
}

TStyListItem* TStyCustomContainer::Items(int index) const
{
    // Out-of-range indexes, negative ones included, throw with the index in the message.
    if (index < 0 || index >= items_.size())
        throw qv::Exception(StyFormatText(SStyListIndexError, {index}));
    return items_[index];
}

int TStyCustomContainer::Add(TStyListItem* item)
{
    // A null item is replaced by a new one of the container's own kind.
    if (!item)
        item = CreateItem();
    // Adding an item that is already held returns its current index and changes nothing, so no
    // item is ever held twice.
    if (item->container_ == this)
        return static_cast<int>(items_.indexOf(item));
    // An item held elsewhere leaves that container first; this container then becomes its QObject
    // parent.
    if (item->container_)
        item->container_->Detach(item);
    item->setParent(this);
    item->container_ = this;
    items_.append(item);
    NotifyChanges();
    return static_cast<int>(items_.size() - 1);
}

void TStyCustomContainer::FreeItems()
{
    // items_ is emptied before any delete, and each item's container_ is cleared, so the items'
    // destructors do not call Detach and no notice is sent.
    const QList<TStyListItem*> items = std::exchange(items_, {});
    for (TStyListItem* item : items) {
        item->container_ = nullptr;
        delete item;
    }
}

void TStyCustomContainer::Clear()
{
    FreeItems();
    NotifyChanges();
}

void TStyCustomContainer::Detach(TStyListItem* item)
{
    items_.removeOne(item);
    item->container_ = nullptr;
    // No notice is sent while the container itself is being destroyed.
    if (!IsDestroying())
        NotifyChanges();
}

void TStyCustomContainer::ItemChanged(TStyListItem* item)
{
    // No change event while locked or loading.
    if (!Locked() && !IsLoading() && OnChange)
        OnChange(item);
}

void TStyCustomContainer::AssignDefaults(const TStyCustomContainer* source)
{
    defaultCompressed_ = source->defaultCompressed_;
}

void TStyCustomContainer::Assign(const TStyCustomContainer* source)
{
    if (!CopyAllowed(source, this))
        return;
    BeginUpdate();
    // The items are replaced by copies. Each copy is made by CreateItem, so it starts with this
    // container's defaults, which AssignDefaults has just taken from the source, and then Assign
    // overwrites them with the source item's own settings. Only one notice is sent, at the end.
    FreeItems();
    AssignDefaults(source);
    for (const TStyListItem* from : source->items_) {
        TStyListItem* item = CreateItem();
        item->Assign(from);
        Add(item);
    }
    EndUpdate(true);
}

void TStyCustomContainer::ForEach(const std::function<void(TStyListItem*)>& callback) const
{
    for (TStyListItem* item : items_)
        callback(item);
}

// The layout is an int32 count, then (indexed) a table of count int32 offsets, then the items. The
// table is first written as zeros, and each item's start is recorded as it is written. The writer
// then seeks back to fill the table and returns to the end. For two indexed items, the count is at
// 0, the table at 4..11 and the first item at 12. An indexed save needs a seekable device.
void TStyCustomContainer::SaveToStream(QIODevice& s, bool indexed) const
{
    const int32_t count = static_cast<int32_t>(items_.size());
    StyWriteInt32(s, count);
    const qint64 table = s.pos();
    QList<int32_t> offsets;
    if (indexed)
        StyWriteBuffer(s, QByteArray(4 * count, '\0').constData(), 4 * count);
    for (const TStyListItem* item : items_) {
        offsets.append(static_cast<int32_t>(s.pos()));
        item->SaveToStream(s);
    }
    if (!indexed)
        return;
    const qint64 end = s.pos();
    StySeek(s, table);
    for (int32_t o : offsets)
        StyWriteInt32(s, o);
    StySeek(s, end);
}

void TStyCustomContainer::LoadFromStream(QIODevice& s, bool indexed)
{
    // All items of the container share one allowance for what they decompress.
    const TStyReadAllowance read;
    // The old items go before reading. On any failure the guard frees the partly read items and
    // still ends the update with a notice, so the container is left empty.
    BeginUpdate();
    FreeItems();
    auto failed = qScopeGuard([this] {
        FreeItems();
        EndUpdate(true);
    });
    const int32_t count = StyReadInt32(s);
    // Every item takes at least its flags byte (and an index entry).
    const qint64 perItem = indexed ? 5 : 1;
    if (count > StyMaxListItems)
        DamagedItem(StyFormatText(SStyTooManyItems, {count, StyMaxListItems}));
    // An indexed count of 1000 needs at least 5000 bytes left. A sequential device cannot report
    // what is left, so only the upper limit guards it.
    if (count < 0 || (!s.isSequential() && count * perItem > StyRemaining(s)))
        DamagedItem(StyFormatText(SStyBadItemCount, {count}));
    // The offset table is read past and not used; items are read in their stored order.
    if (indexed)
        StyReadBytes(s, 4 * static_cast<qint64>(count));
    for (int32_t i = 0; i < count; ++i) {
        TStyListItem* item = CreateItem();
        // The item is added before it loads, so an item that fails is already held and the guard
        // frees it.
        Add(item);
        item->LoadFromStream(s);
    }
    failed.dismiss();
    EndUpdate(true);
}

// ---------------------------------------------------------------------------
// Picture lists

TStyImageListLink::TStyImageListLink()
{
    link_.OnChange = [this](QObject* sender) {
        if (OnChange)
            OnChange(sender);
    };
}

// The destroyed connection is cut so that OnGone cannot run after the link is gone.
TStyImageListLink::~TStyImageListLink() { QObject::disconnect(gone_); }

bool TStyImageListLink::SetList(TStyCustomImageList* list)
{
    // The same list again returns false, so callers react only to a real change.
    if (list_ == list)
        return false;
    if (list_)
        list_->UnregisterChanges(&link_);
    QObject::disconnect(gone_);
    list_ = list;
    if (list) {
        list->RegisterChanges(&link_);
        // OnGone fires when the list object is destroyed. The connection is cut again on the next
        // SetList or when the link is destroyed.
        gone_ = QObject::connect(list, &QObject::destroyed, [this] {
            if (OnGone)
                OnGone();
        });
    }
    return true;
}

void TStyCustomImageList::AssignDefaults(const TStyCustomContainer* source)
{
    TStyCustomContainer::AssignDefaults(source);
    // The default pixel format is copied only from another picture list; other containers pass on
    // just the compression default.
    if (const auto* s = qobject_cast<const TStyCustomImageList*>(source))
        defaultPixelFormat_ = s->defaultPixelFormat_;
}

QImage TStyCustomImageList::Image(int listIndex, int imageIndex) const
{
    TStyImageCell cell;
    // An index pair that does not locate a cell gives a null image.
    return Locate(listIndex, imageIndex, cell) ? CellImage(cell, MaskedColor) : QImage();
}

TRect TStyCustomImageList::Bounds(int listIndex, int imageIndex) const
{
    TStyImageCell cell;
    // The bounds are the cell's size at the origin; a cell that is not found gives an empty
    // rectangle.
    return Locate(listIndex, imageIndex, cell) ? TRect(0, 0, cell.Area.width(), cell.Area.height()) : TRect();
}

int TStyCustomImageList::ImageWidth(int listIndex, int imageIndex) const
{
    return Bounds(listIndex, imageIndex).Width();
}

int TStyCustomImageList::ImageHeight(int listIndex, int imageIndex) const
{
    return Bounds(listIndex, imageIndex).Height();
}

bool TStyCustomImageList::IsValidItem(int listIndex) const
{
    // An index out of range is rejected before Items could throw.
    return listIndex >= 0 && listIndex < Count() && !Items(listIndex)->IsEmpty();
}

bool TStyCustomImageList::IsValid(int listIndex, int imageIndex) const
{
    TStyImageCell cell;
    return Locate(listIndex, imageIndex, cell);
}

bool TStyCustomImageList::AssignTo(int listIndex, int imageIndex, QImage& target) const
{
    target = Image(listIndex, imageIndex);
    return !target.isNull();
}

bool TStyCustomImageList::ImageTransparent(int listIndex, int imageIndex) const
{
    TStyImageCell cell;
    return Locate(listIndex, imageIndex, cell) && cell.Mask;
}

TColor TStyCustomImageList::ImageTransparentColor(int listIndex, int imageIndex) const
{
    TStyImageCell cell;
    if (!Locate(listIndex, imageIndex, cell))
        return clWhite;
    if (cell.Mask)
        return MaskedColor;
    // An unmasked cell reports its bottom-left pixel as the transparent colour; a cell that is not
    // found reports clWhite.
    return StyFromQColor(cell.Image->pixelColor(cell.Area.left(), cell.Area.bottom()));
}

TColor TStyCustomImageList::ImagePixel(int listIndex, int imageIndex, int x, int y) const
{
    TStyImageCell cell;
    // A cell that is not found, or a point outside it, gives clWhite.
    if (!Locate(listIndex, imageIndex, cell) || x < 0 || y < 0 || x >= cell.Area.width() || y >= cell.Area.height())
        return clWhite;
    if (cell.Mask && MaskedAt(*cell.Mask, cell.Area.x() + x, y))
        return MaskedColor;
    return StyFromQColor(cell.Image->pixelColor(cell.Area.x() + x, y));
}

void TStyCustomImageList::Draw(TStyCanvas& canvas, int x, int y, int listIndex, int imageIndex) const
{
    TStyImageCell cell;
    TRect covered;
    if (Locate(listIndex, imageIndex, cell))
        DrawCell(canvas, TRect(x, y, x + cell.Area.width(), y + cell.Area.height()), cell, 0, 0, 0, covered);
}

TRect TStyCustomImageList::DrawMode(TStyCanvas& canvas, const TRect& rect, int listIndex, int imageIndex,
                                    unsigned mode, unsigned flags) const
{
    TStyImageCell cell;
    // covered starts as an empty rectangle at the top-left, so a cell that cannot be drawn reports
    // nothing covered.
    TRect covered(rect.Left, rect.Top, rect.Left, rect.Top);
    if (Locate(listIndex, imageIndex, cell))
        DrawCell(canvas, rect, cell, mode, 0, flags, covered);
    return covered;
}

void TStyCustomImageList::DrawEx(TStyCanvas& canvas, const TRect& rect, int listIndex, int imageIndex,
                                 unsigned mode, uint32_t offset, unsigned flags) const
{
    TStyImageCell cell;
    TRect covered;
    if (Locate(listIndex, imageIndex, cell))
        DrawCell(canvas, rect, cell, mode, offset, flags, covered);
}

bool TStyBitmapList::Locate(int listIndex, int imageIndex, TStyImageCell& cell) const
{
    if (listIndex < 0 || listIndex >= Count())
        return false;
    const QImage& bitmap = Item(listIndex)->Bitmap();
    if (bitmap.isNull())
        return false;
    // A bitmap item holds one picture, so imageIndex is ignored and the whole bitmap is the cell,
    // without a mask.
    cell = {&bitmap, bitmap.rect(), nullptr};
    return true;
}

int TStyImageList::SubImageCount(int listIndex) const
{
    return listIndex >= 0 && listIndex < Count() ? Item(listIndex)->Count() : 0;
}

bool TStyImageList::Locate(int listIndex, int imageIndex, TStyImageCell& cell) const
{
    return listIndex >= 0 && listIndex < Count() && Item(listIndex)->Locate(imageIndex, cell);
}

void TStyBitmapListItem::SetBitmap(const QImage& bitmap)
{
    bitmap_ = bitmap;
    NotifyChanges();
}

void TStyBitmapListItem::ClearContent() { SetBitmap(QImage()); }

uint8_t TStyBitmapListItem::GetStoreFlags() const
{
    // Only the pixel format flag is added; sfContent follows IsEmpty as for any item.
    return TStyListItem::GetStoreFlags() | PixelFormatFlag(pixelFormat_);
}

void TStyBitmapListItem::ReadContent(QIODevice& s, uint8_t flags)
{
    pixelFormat_ = PixelFormatOfFlags(flags);
    // Without sfContent the bitmap is null and nothing more is read.
    bitmap_ = flags & sfContent ? ReadBitmapObject(s, flags & sfCompressed) : QImage();
}

void TStyBitmapListItem::WriteContent(QIODevice& s, uint8_t flags) const
{
    if (flags & sfContent)
        WriteBitmapObject(s, bitmap_, pixelFormat_, flags & sfCompressed);
}

void TStyBitmapListItem::AssignContent(const TStyListItem* source)
{
    const auto* from = qobject_cast<const TStyBitmapListItem*>(source);
    bitmap_ = from ? from->bitmap_ : QImage();
    pixelFormat_ = from ? from->pixelFormat_ : spfDefault;
}

TStyListItem* TStyBitmapList::CreateItem()
{
    auto* item = new TStyBitmapListItem(this);
    // New items start with the list's defaults.
    item->SetCompressed(DefaultCompressed());
    item->SetPixelFormat(DefaultPixelFormat());
    return item;
}

// ---------------------------------------------------------------------------
// TStyImageListItem

void TStyImageListItem::ClearImages()
{
    strip_ = QImage();
    mask_ = QImage();
    entries_.clear();
}

void TStyImageListItem::Clear()
{
    ClearImages();
    NotifyChanges();
}

void TStyImageListItem::SetWidth(int w)
{
    // Sizes below 1 are ignored. A real change discards every image, because the strip's cells
    // would no longer line up.
    if (w < 1 || w == width_)
        return;
    width_ = w;
    Clear();
}

void TStyImageListItem::SetHeight(int h)
{
    if (h < 1 || h == height_)
        return;
    height_ = h;
    Clear();
}

void TStyImageListItem::SetMasked(bool on)
{
    if (masked_ == on)
        return;
    masked_ = on;
    // Turning masking on gives an all-black mask, so every pixel shows; turning it off drops the
    // mask.
    mask_ = on ? BlackMask(strip_.width(), height_) : QImage();
    RebuildEntries(Count());
    NotifyChanges();
}

void TStyImageListItem::RebuildEntries(int count)
{
    entries_.clear();
    // Entry i starts at column i times the width: at width 16, three images start at 0, 16 and 32.
    for (int i = 0; i < count; ++i)
        entries_.append({static_cast<uint16_t>(i * width_), masked_});
}

void TStyImageListItem::CheckImageSize(const QImage& image) const
{
    // The image must be height_ tall and a whole number of cells wide. At 16 by 16, a 48 by 16
    // image holds 3 images, while a 40 by 16 one or a null image throws.
    if (image.isNull() || image.height() != height_ || image.width() % width_ != 0)
        InvalidImageSize();
}

void TStyImageListItem::CheckIndex(int index) const
{
    if (index < 0 || index >= Count())
        throw qv::Exception(StyFormatText(SStyListIndexError, {index}));
}

int TStyImageListItem::Add(const QImage& image, const QImage* mask)
{
    CheckImageSize(image);
    if (mask && mask->size() != image.size())
        InvalidImageSize();
    const int first = Count();
    const int n = image.width() / width_;
    // The new total is checked in 64 bits against MaxStripWidth. For example, 5 images of width 16
    // plus a 48-wide addition gives (5 + 3) * 16 = 128 columns.
    const qint64 total = static_cast<qint64>(first + n) * width_;
    if (total > MaxStripWidth)
        InvalidImageSize();
    // The work is done on copies, so a failing step leaves strip_ as it was.
    QImage strip = strip_, added = image;
    if (!strip.isNull())
        Unify(strip, added);
    QImage joined = ImageLike(added, static_cast<int>(total), height_);
    if (!strip.isNull())
        PutColumns(joined, 0, strip, 0, first * width_);
    PutColumns(joined, first * width_, added, 0, n * width_);
    strip_ = joined;
    if (masked_) {
        // The new mask keeps the old columns. New columns come from the given mask, or stay black
        // (shown) when none is given.
        QImage m = BlackMask(static_cast<int>(total), height_);
        if (!mask_.isNull())
            PutColumns(m, 0, mask_, 0, first * width_);
        if (mask)
            PutColumns(m, first * width_, ToMonoMask(*mask), 0, n * width_);
        mask_ = m;
    }
    RebuildEntries(first + n);
    NotifyChanges();
    // The index of the first image added.
    return first;
}

int TStyImageListItem::AddMasked(const QImage& image, TColor transparentColor)
{
    CheckImageSize(image);
    QImage blackened, mask;
    // StyMakeMask splits the image into a version with its transparent pixels black and a mask of
    // those pixels.
    StyMakeMask(image, blackened, mask, transparentColor);
    return Add(blackened, &mask);
}

void TStyImageListItem::Replace(int index, const QImage& image, const QImage* mask)
{
    CheckIndex(index);
    CheckImageSize(image);
    if (mask && mask->size() != image.size())
        InvalidImageSize();
    QImage added = image;
    // Unify may convert the whole strip to 32 bits so that it matches the new picture.
    Unify(strip_, added);
    PutColumns(strip_, index * width_, added, 0, width_);
    if (masked_) {
        if (mask_.isNull())
            mask_ = BlackMask(strip_.width(), height_);
        // A masked item without a mask gets an all-black one first. A replacement given no mask
        // makes its cell fully shown.
        const QImage cell = mask ? ToMonoMask(*mask) : BlackMask(width_, height_);
        PutColumns(mask_, index * width_, cell, 0, width_);
    }
    NotifyChanges();
}

QImage TStyImageListItem::Copy(int index) const
{
    CheckIndex(index);
    return strip_.copy(index * width_, 0, width_, height_);
}

QImage TStyImageListItem::CopyMask(int index) const
{
    CheckIndex(index);
    // An unmasked item, or one without a mask image, gives a null image.
    return masked_ && !mask_.isNull() ? mask_.copy(index * width_, 0, width_, height_) : QImage();
}

TColor TStyImageListItem::Pixel(int index, int x, int y) const
{
    if (index < 0 || index >= Count() || x < 0 || y < 0 || x >= width_ || y >= height_)
        return clWhite;
    // The mask is ignored here: masked pixels report their stored colour.
    return StyFromQColor(strip_.pixelColor(index * width_ + x, y));
}

bool TStyImageListItem::Locate(int index, TStyImageCell& cell) const
{
    if (index < 0 || index >= Count())
        return false;
    // The mask goes with the cell only when masking is on and a mask image exists.
    cell = {&strip_, QRect(index * width_, 0, width_, height_), masked_ && !mask_.isNull() ? &mask_ : nullptr};
    return true;
}

void TStyImageListItem::Draw(TStyCanvas& canvas, int x, int y, int index) const
{
    TStyImageCell cell;
    TRect covered;
    if (Locate(index, cell))
        DrawCell(canvas, TRect(x, y, x + width_, y + height_), cell, 0, 0, 0, covered);
}

uint8_t TStyImageListItem::GetStoreFlags() const
{
    // sfContent is cleared because an image list's size fields are always written and read;
    // ReadContent does not test the flag.
    return (TStyListItem::GetStoreFlags() & ~sfContent) | PixelFormatFlag(pixelFormat_);
}

void TStyImageListItem::WriteContent(QIODevice& s, uint8_t flags) const
{
    const int count = Count();
    // The fields are height, width, allocBy, the masked byte and then the count, in the order
    // ReadContent reads them.
    StyWriteInt32(s, height_);
    StyWriteInt32(s, width_);
    StyWriteInt32(s, allocBy_);
    StyWriteByte(s, masked_ ? 1 : 0);
    StyWriteInt32(s, count);
    if (count <= 0)
        return;
    const bool compressed = flags & sfCompressed;
    // Only the columns of the count cells are written. The mask is always written as mono and as
    // all black when it is missing, so a masked item always stores two pictures.
    WriteBitmapObject(s, strip_.copy(0, 0, count * width_, height_), pixelFormat_, compressed);
    if (masked_) {
        const QImage mask = mask_.isNull() ? BlackMask(count * width_, height_) : mask_.copy(0, 0, count * width_, height_);
        WriteBitmapObject(s, mask, spfMono, compressed);
    }
}

void TStyImageListItem::ReadContent(QIODevice& s, uint8_t flags)
{
    pixelFormat_ = PixelFormatOfFlags(flags);
    // The old images are cleared before anything is read, so a failure leaves the item empty.
    ClearImages();
    const int32_t h = StyReadInt32(s);
    const int32_t w = StyReadInt32(s);
    const int32_t allocBy = StyReadInt32(s);
    const bool masked = StyReadByte(s) != 0;
    const int32_t count = StyReadInt32(s);
    // Checked before anything is made of them.
    if (w < 1 || h < 1 || h >= MaxStripWidth || count < 0 || static_cast<qint64>(count) * w > MaxStripWidth)
        DamagedItem(StyFormatText(SStyBadImageListSize, {count, w, h}));
    // The fields are taken only after the checks pass. For example, 4 images of width 16 need a
    // strip no wider than MaxStripWidth, and the stored pictures must then be exactly 64 by h.
    width_ = w;
    height_ = h;
    allocBy_ = allocBy;
    masked_ = masked;
    if (count == 0)
        return;
    const bool compressed = flags & sfCompressed;
    auto checkSize = [&](const QImage& img) {
        if (img.width() != count * w || img.height() != h)
            DamagedItem(StyFormatText(SStyBadStripSize, {img.width(), img.height(), count * w, h}));
    };
    QImage strip = ReadBitmapObject(s, compressed);
    checkSize(strip);
    QImage mask;
    if (masked) {
        mask = ReadBitmapObject(s, compressed);
        checkSize(mask);
        // The stored mask is turned into the lists' mono form, so any white pixel in it marks
        // transparency.
        mask = ToMonoMask(mask);
    }
    // The strip and mask are set only after both were read and checked.
    strip_ = strip;
    mask_ = mask;
    RebuildEntries(count);
}

void TStyImageListItem::AssignContent(const TStyListItem* source)
{
    const auto* from = qobject_cast<const TStyImageListItem*>(source);
    // A source of another kind clears the images but keeps this item's width, height and masking.
    if (!from) {
        ClearImages();
        return;
    }
    width_ = from->width_;
    height_ = from->height_;
    allocBy_ = from->allocBy_;
    masked_ = from->masked_;
    pixelFormat_ = from->pixelFormat_;
    strip_ = from->strip_;
    mask_ = from->mask_;
    entries_ = from->entries_;
}

TStyListItem* TStyImageList::CreateItem()
{
    auto* item = new TStyImageListItem(this);
    item->SetCompressed(DefaultCompressed());
    item->SetPixelFormat(DefaultPixelFormat());
    return item;
}

// ---------------------------------------------------------------------------
// Waves and strings

TStyWaveListItem::TStyWaveListItem(QObject* owner) : TStyListItem(owner), wave_(new TStyWave(this))
{
    // Changes to the wave are reported as changes of the item.
    wave_->OnChange = [this](QObject*) { NotifyChanges(); };
}

void TStyWaveListItem::ReadContent(QIODevice& s, uint8_t flags)
{
    if (!(flags & sfContent)) {
        wave_->Clear();
        return;
    }
    // The bytes as they were read become the wave's: no second copy.
    const QByteArray bytes = StyReadObject(s, flags & sfCompressed, StyWaveObjectLimit(*wave_));
    // An empty object clears the wave rather than handing it empty data.
    if (bytes.isEmpty())
        wave_->Clear();
    else
        wave_->TakeData(bytes);
}

void TStyWaveListItem::WriteContent(QIODevice& s, uint8_t flags) const
{
    if (flags & sfContent)
        StyWriteObject(s, wave_->Data(), flags & sfCompressed);
}

void TStyWaveListItem::AssignContent(const TStyListItem* source)
{
    const auto* from = qobject_cast<const TStyWaveListItem*>(source);
    wave_->Assign(from ? from->wave_ : nullptr);
}

TStyListItem* TStyWaveList::CreateItem()
{
    auto* item = new TStyWaveListItem(this);
    item->SetCompressed(DefaultCompressed());
    return item;
}

void TStyStringListItem::ClearContent() { SetItems({}); }

void TStyStringListItem::ReadContent(QIODevice& s, uint8_t flags)
{
    items_.clear();
    if (!(flags & sfContent))
        return;
    // Lines end at CR, LF or CR LF; the last one may lack its end.
    const QString text = StyFromAnsi(StyReadObject(s, flags & sfCompressed));
    // Each CR, LF or CR LF ends one line: "a\r\nb\rc" gives a, b, c; "a\n\nb" gives a, an empty
    // line, b; a trailing "a\r\n" gives only a.
    qsizetype start = 0;
    const qsizetype n = text.size();
    while (start < n) {
        qsizetype end = start;
        while (end < n && text[end] != QChar('\r') && text[end] != QChar('\n'))
            ++end;
        items_.append(text.mid(start, end - start));
        if (end < n && text[end] == QChar('\r'))
            ++end;
        if (end < n && text[end] == QChar('\n'))
            ++end;
        start = end;
    }
}

void TStyStringListItem::WriteContent(QIODevice& s, uint8_t flags) const
{
    if (!(flags & sfContent))
        return;
    QByteArray text;
    for (const QString& line : items_)
        text += StyToAnsi(line) + "\r\n";
    StyWriteObject(s, text, flags & sfCompressed);
}

void TStyStringListItem::AssignContent(const TStyListItem* source)
{
    const auto* from = qobject_cast<const TStyStringListItem*>(source);
    items_ = from ? from->items_ : QStringList();
}

TStyListItem* TStyStringList::CreateItem()
{
    auto* item = new TStyStringListItem(this);
    item->SetCompressed(DefaultCompressed());
    return item;
}

// ---------------------------------------------------------------------------
// The container of one list of each kind

TStyContainer::TStyContainer(QObject* owner)
    : TStyBaseController(owner),
      bitmapList_(new TStyBitmapList(this)),
      imageList_(new TStyImageList(this)),
      waveList_(new TStyWaveList(this)),
      stringList_(new TStyStringList(this))
{
    // A change in any of the four lists is announced as a change of the container.
    const TNotifyEvent changed = [this](QObject*) { NotifyChanges(); };
    bitmapList_->OnChange = changed;
    imageList_->OnChange = changed;
    waveList_->OnChange = changed;
    stringList_->OnChange = changed;
}

namespace {
std::unique_ptr<TStyContainer>& GlobalContainer()
{
    static std::unique_ptr<TStyContainer> container;
    return container;
}

void FreeGlobalContainer() { GlobalContainer().reset(); }
} // namespace

TStyContainer* StyGlobalContainer()
{
    auto& c = GlobalContainer();
    if (!c) {
        // The container is created on first call. The post routine is registered only when an
        // application exists; without one the container goes with static destruction.
        c = std::make_unique<TStyContainer>();
        // Freed while Qt still runs, so the lists' clients can still hear of it.
        if (QCoreApplication::instance())
            qAddPostRoutine(FreeGlobalContainer);
    }
    return c.get();
}

QString StyGlobalListName(const QObject* list)
{
    const auto& c = GlobalContainer();
    // The static is read directly, so asking for a name never creates the container; only the
    // bitmap and image lists have names.
    if (!list || !c)
        return QString();
    if (list == c->BitmapList())
        return QString::fromLatin1(StyGlobalBitmapListName);
    if (list == c->ImageList())
        return QString::fromLatin1(StyGlobalImageListName);
    return QString();
}

TStyCustomImageList* StyGlobalListByName(const QString& name)
{
    // Asking by name creates the container when it does not exist yet.
    if (name == QLatin1String(StyGlobalBitmapListName))
        return StyGlobalContainer()->BitmapList();
    if (name == QLatin1String(StyGlobalImageListName))
        return StyGlobalContainer()->ImageList();
    return nullptr;
}

bool StyIsGlobalList(const QObject* object) { return !StyGlobalListName(object).isEmpty(); }

// ---------------------------------------------------------------------------
// TStyImageListRef

TStyImageListRef::TStyImageListRef()
{
    // Both a change of the list and the list's destruction report as Changed.
    link_.OnChange = [this](QObject*) { Changed(); };
    link_.OnGone = [this] { Changed(); };
}

TStyImageListRef::~TStyImageListRef()
{
    // OnChanged is cleared before Detach, so tearing down never calls the owner.
    OnChanged = nullptr;
    Detach();
}

void TStyImageListRef::SetImageList(TStyCustomImageList* list)
{
    if (link_.SetList(list))
        Changed();
}

void TStyImageListRef::SetIndex(int index, int v)
{
    // Index 0 selects the image index and any other value the list index. Negative or unchanged
    // values are ignored, and a change is reported only while a list is set.
    int& field = index == 0 ? imageIndex_ : listIndex_;
    if (v < 0 || v == field)
        return;
    field = v;
    if (ImageList())
        Changed();
}

// True only when a list is set and it locates a cell at the two indexes.
bool TStyImageListRef::HasPicture() const { return ImageList() && ImageList()->IsValid(listIndex_, imageIndex_); }

void TStyImageListRef::Changed()
{
    if (OnChanged)
        OnChanged();
}
