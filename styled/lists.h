#pragma once
// Shareable resources in lists: items with a common stored header, the
// containers that own and stream them, the four lists (bitmaps, image
// strips, waves, strings) and the global container with one list of each
// kind, found from stored forms under the names "StyBML30" and "StyIML30".
//
// Stored item: a flags byte (bit 0 compressed, 1 description, 2 ident,
// 3 content present, 4/5/6 the pixel format 1, 4 or 8 bits), the
// description as a short string, the ident as Int32, then the content.
// Stored container: Int32 count, with an index Count Int32 absolute item
// positions, then the items.
#include "styled/blits.h"
#include "styled/setting_objects.h"
#include "styled/wave.h"

#include <QImage>
#include <QIODevice>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <functional>

// The colour depth a bitmap is stored with.
enum TStySavePixelFormat { spfDefault, spfMono, spf4bit, spf8bit };
// The colour count of the stored bitmap file image: -1 (the bitmap's own
// depth), 2, 16 or 256.
int StySaveColorCount(TStySavePixelFormat format);

// Bits of an item's flags byte.
enum TStyStoreFlag : uint8_t {
    sfCompressed = 0x01,
    sfDescription = 0x02,
    sfIdent = 0x04,
    sfContent = 0x08,
    sfMono = 0x10,
    sf4bit = 0x20,
    sf8bit = 0x40,
};

// The header every stored item begins with.
struct TStyItemHeader {
    uint8_t Flags = 0;
    QString Description;
    int32_t Ident = 0;
};
TStyItemHeader StyReadItemHeader(QIODevice& s);
void StyWriteItemHeader(QIODevice& s, const TStyItemHeader& header);

class TStyCustomContainer;

// One entry of a list: a description, an ident and the content of its kind.
class TStyListItem : public TStyCustomComponent {
    Q_OBJECT
public:
    explicit TStyListItem(QObject* owner = nullptr);
    ~TStyListItem() override;

    bool Compressed() const { return compressed_; }
    void SetCompressed(bool on) { SetValue(compressed_, on); }
    QString Description() const { return description_; }
    void SetDescription(const QString& text) { SetValue(description_, text); }
    uint16_t Ident() const { return ident_; }
    void SetIdent(uint16_t id) { SetValue(ident_, id); }

    // The container whose list holds the item, or none.
    TStyCustomContainer* Container() const { return container_; }

    virtual void ClearContent() {}
    virtual bool IsEmpty() const { return true; }
    // The header, then the content; a damaged item raises (EStyDamagedData,
    // EReadError, EInvalidGraphic, EInvalidWave) and leaves the item cleared.
    virtual void LoadFromStream(QIODevice& s);
    virtual void SaveToStream(QIODevice& s) const;
    // The header's flags for the item as it is.
    virtual uint8_t GetStoreFlags() const;

    // Copies the header fields and the content from an item of a related
    // class; anything else raises the assignment error.
    virtual void Assign(const TStyListItem* source);

    // The item's own OnChange, then its container's OnChange with the item.
    void NotifyChanges() override;

protected:
    // The content after the header: read with the header's flags, written
    // with those of GetStoreFlags.
    virtual void ReadContent(QIODevice& s, uint8_t flags) {}
    virtual void WriteContent(QIODevice& s, uint8_t flags) const {}
    // The content of a source of a related class.
    virtual void AssignContent(const TStyListItem* source) {}

private:
    friend class TStyCustomContainer;
    bool compressed_ = false;
    QString description_;
    uint16_t ident_ = 0;
    TStyCustomContainer* container_ = nullptr;
};

// Owns a list of items of one class and streams them.
class TStyCustomContainer : public TStyBaseController {
    Q_OBJECT
public:
    explicit TStyCustomContainer(QObject* owner = nullptr);
    ~TStyCustomContainer() override;

    // Given to items the list creates.
    bool DefaultCompressed() const { return defaultCompressed_; }
    void SetDefaultCompressed(bool on) { SetValue(defaultCompressed_, on); }

    virtual int Count() const { return static_cast<int>(items_.size()); }
    virtual bool IsEmpty() const { return items_.isEmpty(); }
    // The item at `index`; an index out of range raises the list index error.
    virtual TStyListItem* Items(int index) const;
    // The container stream; loading clears first and raises on damaged data
    // (the container is then empty).
    virtual void LoadFromStream(QIODevice& s, bool indexed);
    virtual void SaveToStream(QIODevice& s, bool indexed) const;

    // A new item of the list's class with the list's defaults, owned by the
    // container but not yet in its list.
    virtual TStyListItem* CreateItem() = 0;

    // Appends `item` (none: a new one from CreateItem); returns its index.
    int Add(TStyListItem* item = nullptr);
    // Frees every item.
    void Clear();
    // From a container of a related class: its defaults and a copy of every
    // item; anything else raises the assignment error.
    virtual void Assign(const TStyCustomContainer* source);
    void ForEach(const std::function<void(TStyListItem*)>& callback) const;

protected:
    // Copies the list properties of a related container.
    virtual void AssignDefaults(const TStyCustomContainer* source);

private:
    friend class TStyListItem;
    void ItemChanged(TStyListItem* item);
    void Detach(TStyListItem* item);
    void FreeItems();

    bool defaultCompressed_ = false;
    QList<TStyListItem*> items_;
};

// ---------------------------------------------------------------------------
// Lists of pictures

// Where one picture of a picture list lies: a part of a bitmap (the bitmap
// list's bitmap, an image list's strip) and the same part of a monochrome
// mask strip when the picture is masked.
struct TStyImageCell {
    const QImage* Image = nullptr;
    QRect Area;
    const QImage* Mask = nullptr;
};

// The base of the bitmap list and the image list: the pixel format their
// new items store with, and the picture interface the controls draw
// through. A picture is named by the item's index (listIndex) and, in an
// image list, the image's index in that item (imageIndex; a bitmap list
// ignores it).
class TStyCustomImageList : public TStyCustomContainer {
    Q_OBJECT
public:
    explicit TStyCustomImageList(QObject* owner = nullptr) : TStyCustomContainer(owner) {}

    TStySavePixelFormat DefaultPixelFormat() const { return defaultPixelFormat_; }
    void SetDefaultPixelFormat(TStySavePixelFormat f) { SetValue(defaultPixelFormat_, f); }

    // The colour a masked picture's transparent pixels get when it is taken
    // out of the list.
    static constexpr TColor MaskedColor = clFuchsia;

    // A copy of the picture (masked pixels in its transparent colour); null
    // when there is none.
    virtual QImage Image(int listIndex, int imageIndex) const;
    // (0, 0, width, height); empty when there is no such picture.
    virtual TRect Bounds(int listIndex, int imageIndex) const;
    virtual int ImageWidth(int listIndex, int imageIndex) const;
    virtual int ImageHeight(int listIndex, int imageIndex) const;
    // The item exists and is not empty.
    virtual bool IsValidItem(int listIndex) const;
    // The picture exists.
    virtual bool IsValid(int listIndex, int imageIndex) const;
    // `target` becomes the picture (null when there is none); true when there was one.
    virtual bool AssignTo(int listIndex, int imageIndex, QImage& target) const;
    // The images of an image list item; 0 for a bitmap list.
    virtual int SubImageCount(int listIndex) const { return 0; }
    // Masked pictures are transparent; their colour is MaskedColor, an
    // unmasked picture's its bottom-left pixel, white without a picture.
    virtual bool ImageTransparent(int listIndex, int imageIndex) const;
    virtual TColor ImageTransparentColor(int listIndex, int imageIndex) const;
    // The colour of a pixel of the picture; white outside it or without one.
    virtual TColor ImagePixel(int listIndex, int imageIndex, int x, int y) const;
    // The picture at its size at (x, y), masked pixels left out.
    virtual void Draw(TStyCanvas& canvas, int x, int y, int listIndex, int imageIndex) const;
    // The picture placed in `rect` by the blit's placement flags `mode`
    // (centred, stretched, tiled; see StyDrawBitmapMode) with draw flags
    // (dfClip, dfTransparent); returns the rectangle drawn into.
    virtual TRect DrawMode(TStyCanvas& canvas, const TRect& rect, int listIndex, int imageIndex, unsigned mode,
                           unsigned flags) const;
    // As StyDrawBitmapEx: with dfClip the clip is `rect` moved by `offset`'s words.
    virtual void DrawEx(TStyCanvas& canvas, const TRect& rect, int listIndex, int imageIndex, unsigned mode,
                        uint32_t offset, unsigned flags) const;

protected:
    void AssignDefaults(const TStyCustomContainer* source) override;
    // Where the picture lies; false when there is none.
    virtual bool Locate(int listIndex, int imageIndex, TStyImageCell& cell) const = 0;

private:
    TStySavePixelFormat defaultPixelFormat_ = spfDefault;
};

// A reference to a picture list with a change link registered at it: the
// list's changes reach OnChange; a list that is freed is let go of and
// OnGone is called.
class TStyImageListLink {
public:
    TStyImageListLink();
    ~TStyImageListLink();
    TStyImageListLink(const TStyImageListLink&) = delete;
    TStyImageListLink& operator=(const TStyImageListLink&) = delete;

    TStyCustomImageList* List() const { return list_; }
    // False when `list` is the one already linked.
    bool SetList(TStyCustomImageList* list);

    // Called with the list.
    TNotifyEvent OnChange;
    std::function<void()> OnGone;

private:
    QPointer<TStyCustomImageList> list_;
    TStyChangeLink link_;
    QMetaObject::Connection gone_;
};

// One bitmap, stored in the item's pixel format.
class TStyBitmapListItem : public TStyListItem {
    Q_OBJECT
public:
    explicit TStyBitmapListItem(QObject* owner = nullptr) : TStyListItem(owner) {}

    const QImage& Bitmap() const { return bitmap_; }
    void SetBitmap(const QImage& bitmap);
    TStySavePixelFormat PixelFormat() const { return pixelFormat_; }
    void SetPixelFormat(TStySavePixelFormat f) { SetValue(pixelFormat_, f); }

    void ClearContent() override;
    bool IsEmpty() const override { return bitmap_.isNull(); }
    uint8_t GetStoreFlags() const override;

protected:
    void ReadContent(QIODevice& s, uint8_t flags) override;
    void WriteContent(QIODevice& s, uint8_t flags) const override;
    void AssignContent(const TStyListItem* source) override;

private:
    QImage bitmap_;
    TStySavePixelFormat pixelFormat_ = spfDefault;
};

class TStyBitmapList : public TStyCustomImageList {
    Q_OBJECT
public:
    explicit TStyBitmapList(QObject* owner = nullptr) : TStyCustomImageList(owner) {}
    TStyListItem* CreateItem() override;
    TStyBitmapListItem* Item(int index) const { return static_cast<TStyBitmapListItem*>(Items(index)); }

protected:
    bool Locate(int listIndex, int imageIndex, TStyImageCell& cell) const override;
};

// Where one image of an image strip lies.
struct TStyImageEntry {
    uint16_t X = 0;
    bool Masked = false;
    bool operator==(const TStyImageEntry&) const = default;
};

// Images of one size side by side in one strip (Height high, Count x Width
// wide), with a monochrome mask strip of the same size when Masked (black:
// the image shows, white: transparent).
class TStyImageListItem : public TStyListItem {
    Q_OBJECT
public:
    explicit TStyImageListItem(QObject* owner = nullptr) : TStyListItem(owner) {}

    // Values below 1 and unchanged values are ignored; a change clears the images.
    int Width() const { return width_; }
    void SetWidth(int w);
    int Height() const { return height_; }
    void SetHeight(int h);
    // How many images the strip grows by; kept for the stored form.
    int AllocBy() const { return allocBy_; }
    void SetAllocBy(int n) { SetValue(allocBy_, n); }
    // On: a black (all showing) mask as large as the strip; off: no mask.
    bool Masked() const { return masked_; }
    void SetMasked(bool on);
    TStySavePixelFormat PixelFormat() const { return pixelFormat_; }
    void SetPixelFormat(TStySavePixelFormat f) { SetValue(pixelFormat_, f); }

    int Count() const { return static_cast<int>(entries_.size()); }
    const QList<TStyImageEntry>& Entries() const { return entries_; }
    const QImage& ImageStrip() const { return strip_; }
    const QImage& MaskStrip() const { return mask_; }

    // Empties both strips and the entries.
    void Clear();

    // Appends the images of `image` (Height high, a multiple of Width wide)
    // with the mask cells of `mask` (the same size; black shows, white is
    // transparent) or, without one, all showing. Returns the index of the
    // first image. A wrong size raises EInvalidGraphicOperation, as does a
    // strip that would grow beyond MaxStripWidth.
    int Add(const QImage& image, const QImage* mask = nullptr);
    // The same with the mask of the pixels of `transparentColor` (those
    // pixels turn black in the strip).
    int AddMasked(const QImage& image, TColor transparentColor);
    // Image `index` becomes the first image of `image` (sizes checked as by
    // Add), its mask cell that of `mask` or all showing.
    void Replace(int index, const QImage& image, const QImage* mask = nullptr);
    // A copy of image `index` as stored, and of its mask cell (null when not
    // masked). An index out of range raises the list index error.
    QImage Copy(int index) const;
    QImage CopyMask(int index) const;
    // The colour of a pixel of image `index`; white outside it.
    TColor Pixel(int index, int x, int y) const;
    // Image `index` at (x, y), its masked pixels left out.
    void Draw(TStyCanvas& canvas, int x, int y, int index) const;
    // Where image `index` lies; false for an index out of range.
    bool Locate(int index, TStyImageCell& cell) const;

    // The largest count x Width: every x offset must fit in 16 bits.
    static constexpr int MaxStripWidth = 0x10000;

    void ClearContent() override { Clear(); }
    bool IsEmpty() const override { return entries_.isEmpty(); }
    uint8_t GetStoreFlags() const override;

protected:
    void ReadContent(QIODevice& s, uint8_t flags) override;
    void WriteContent(QIODevice& s, uint8_t flags) const override;
    void AssignContent(const TStyListItem* source) override;

    // For the operations that add and replace images: the strips as they
    // are, and the entries made again for `count` images.
    QImage& ImageStripRef() { return strip_; }
    QImage& MaskStripRef() { return mask_; }
    void RebuildEntries(int count);

private:
    void ClearImages();
    void CheckImageSize(const QImage& image) const;
    void CheckIndex(int index) const;

    int width_ = 16;
    int height_ = 16;
    int allocBy_ = 4;
    bool masked_ = false;
    TStySavePixelFormat pixelFormat_ = spfDefault;
    QImage strip_;
    QImage mask_;
    QList<TStyImageEntry> entries_;
};

class TStyImageList : public TStyCustomImageList {
    Q_OBJECT
public:
    explicit TStyImageList(QObject* owner = nullptr) : TStyCustomImageList(owner) {}
    TStyListItem* CreateItem() override;
    TStyImageListItem* Item(int index) const { return static_cast<TStyImageListItem*>(Items(index)); }
    int SubImageCount(int listIndex) const override;

protected:
    bool Locate(int listIndex, int imageIndex, TStyImageCell& cell) const override;
};

// ---------------------------------------------------------------------------
// Waves and strings

class TStyWaveListItem : public TStyListItem {
    Q_OBJECT
public:
    explicit TStyWaveListItem(QObject* owner = nullptr);

    TStyWave* Wave() const { return wave_; }

    void ClearContent() override { wave_->Clear(); }
    bool IsEmpty() const override { return wave_->Empty(); }

protected:
    void ReadContent(QIODevice& s, uint8_t flags) override;
    void WriteContent(QIODevice& s, uint8_t flags) const override;
    void AssignContent(const TStyListItem* source) override;

private:
    TStyWave* wave_;
};

class TStyWaveList : public TStyCustomContainer {
    Q_OBJECT
public:
    explicit TStyWaveList(QObject* owner = nullptr) : TStyCustomContainer(owner) {}
    TStyListItem* CreateItem() override;
    TStyWaveListItem* Item(int index) const { return static_cast<TStyWaveListItem*>(Items(index)); }
};

// Lines of text, stored as code page 1252 lines each ended by CR LF.
class TStyStringListItem : public TStyListItem {
    Q_OBJECT
public:
    explicit TStyStringListItem(QObject* owner = nullptr) : TStyListItem(owner) {}

    const QStringList& Items() const { return items_; }
    void SetItems(const QStringList& lines) { SetValue(items_, lines); }

    void ClearContent() override;
    bool IsEmpty() const override { return items_.isEmpty(); }

protected:
    void ReadContent(QIODevice& s, uint8_t flags) override;
    void WriteContent(QIODevice& s, uint8_t flags) const override;
    void AssignContent(const TStyListItem* source) override;

private:
    QStringList items_;
};

class TStyStringList : public TStyCustomContainer {
    Q_OBJECT
public:
    explicit TStyStringList(QObject* owner = nullptr) : TStyCustomContainer(owner) {}
    TStyListItem* CreateItem() override;
    TStyStringListItem* Item(int index) const { return static_cast<TStyStringListItem*>(Items(index)); }
};

// ---------------------------------------------------------------------------
// The container of one list of each kind

class TStyContainer : public TStyBaseController {
    Q_OBJECT
public:
    // The lists' changes reach the container's change report.
    explicit TStyContainer(QObject* owner = nullptr);

    TStyBitmapList* BitmapList() const { return bitmapList_; }
    TStyImageList* ImageList() const { return imageList_; }
    TStyWaveList* WaveList() const { return waveList_; }
    TStyStringList* StringList() const { return stringList_; }

private:
    TStyBitmapList* bitmapList_;
    TStyImageList* imageList_;
    TStyWaveList* waveList_;
    TStyStringList* stringList_;
};

// The library's own container, made on first use and freed when the
// application ends.
TStyContainer* StyGlobalContainer();

// How stored forms refer to the global container's picture lists.
// The most items a stored list or container file may hold: far more than
// any list keeps, and few enough that reading an index or a list of them
// takes little memory whatever a file's count says.
inline constexpr int32_t StyMaxListItems = 0x10000;

inline constexpr const char* StyGlobalBitmapListName = "StyBML30";
inline constexpr const char* StyGlobalImageListName = "StyIML30";
// The stored name of one of the two global lists; empty for anything else.
QString StyGlobalListName(const QObject* list);
// The global list of a stored name; none for any other text.
TStyCustomImageList* StyGlobalListByName(const QString& name);
bool StyIsGlobalList(const QObject* object);

// ---------------------------------------------------------------------------
// A component's reference to one picture of a picture list

// The list (let go of when it is freed), ImageIndex and ListIndex. OnChanged
// runs after the list was set or let go of, after an index changed while a
// list is set, and whenever the list reports a change.
class TStyImageListRef {
public:
    TStyImageListRef();
    ~TStyImageListRef();
    TStyImageListRef(const TStyImageListRef&) = delete;
    TStyImageListRef& operator=(const TStyImageListRef&) = delete;

    TStyCustomImageList* ImageList() const { return link_.List(); }
    void SetImageList(TStyCustomImageList* list);
    // Lets go of the list without OnChanged.
    void Detach() { link_.SetList(nullptr); }
    // Index 0 ImageIndex, 1 ListIndex. Negative or unchanged values are
    // ignored; a new value runs OnChanged when a list is set.
    int Index(int index) const { return index == 0 ? imageIndex_ : listIndex_; }
    void SetIndex(int index, int v);
    int ImageIndex() const { return imageIndex_; }
    int ListIndex() const { return listIndex_; }
    // The list holds the picture.
    bool HasPicture() const;
    // The stored reference to a list of the global container ("StyBML30",
    // "StyIML30"; empty for any other list); any other name clears the list.
    QString Internal() const { return StyGlobalListName(ImageList()); }
    void SetInternal(const QString& name) { SetImageList(StyGlobalListByName(name)); }

    std::function<void()> OnChanged;

private:
    void Changed();

    TStyImageListLink link_;
    int imageIndex_ = 0;
    int listIndex_ = 0;
};

// The ImageList, ImageIndex, ListIndex and Internal properties of a
// component, kept in a picture reference whose OnChanged the component sets.
class TStyImageListProperties {
public:
    TStyCustomImageList* ImageList() const { return images_.ImageList(); }
    void SetImageList(TStyCustomImageList* list) { images_.SetImageList(list); }
    int ImageIndex() const { return images_.ImageIndex(); }
    void SetImageIndex(int v) { images_.SetIndex(0, v); }
    int ListIndex() const { return images_.ListIndex(); }
    void SetListIndex(int v) { images_.SetIndex(1, v); }
    // The stored reference to a list of the global container.
    QString Internal() const { return images_.Internal(); }
    void SetInternal(const QString& name) { images_.SetInternal(name); }

protected:
    TStyImageListRef images_;
};
