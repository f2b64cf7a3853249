#pragma once
// Button glyphs: a bitmap of up to five state images side by side whose
// images for every draw state (copied, greyed, etched) are made once and
// kept in masked image lists shared by all glyphs of one size; the cache of
// those lists; and the strip of small glyphs the program carries.
#include "styled/button_faces.h"
#include "styled/lists.h"

#include <memory>
#include <vector>

// The cells of the program's glyph strip, the resource ":/StyBMPGLYPH"
// (made by styled/resources/make_glyph_cells.py).
enum TStyGlyphCell { gcCheck = 1, gcCross, gcQuestion, gcExclamation, gcArrowLeft, gcArrowRight };
constexpr int StyGlyphCellWidth = 13;
constexpr int StyGlyphCellHeight = 14;
constexpr int StyGlyphCellCount = gcArrowRight;

// `bitmap` becomes cell `n` (1-based) of the glyph strip, 13 x 14 pixels on
// its transparent colour (its bottom-left pixel); null for a cell the strip
// does not have.
void StyLoadGlyphCell(QImage& bitmap, int n);

// A masked image list of one image size whose slots are handed out to
// glyphs and given back; counts the glyphs that use it.
class TStyGlyphList : public TStyImageListItem {
    Q_OBJECT
public:
    explicit TStyGlyphList(QObject* owner = nullptr);
    TStyGlyphList(int width, int height, QObject* owner = nullptr);

    // Stores an image of exactly Width x Height, masked by the pixels of
    // `transparentColor`, in the first free slot; returns the slot.
    int Store(const QImage& image, TColor transparentColor);
    // Frees a slot; its image stays until the slot is taken again.
    void Release(int index);
    bool IsUsed(int index) const;
    int UsedCount() const;

    // The glyphs that hold the list (kept by the cache).
    int UseCount() const { return useCount_; }

private:
    friend class TStyGlyphCache;
    std::vector<bool> used_;
    int useCount_ = 0;
};

// The glyph lists, one per image size. One cache exists while any glyph
// exists (StyGlyphCache).
class TStyGlyphCache {
public:
    TStyGlyphCache() = default;
    TStyGlyphCache(const TStyGlyphCache&) = delete;
    TStyGlyphCache& operator=(const TStyGlyphCache&) = delete;

    // The list of that size, made when there is none; its use count grows by one.
    TStyGlyphList* GetList(int width, int height);
    // One user fewer; the list is freed when it has none left.
    void ReturnList(TStyGlyphList* list);
    int Count() const { return static_cast<int>(lists_.size()); }

private:
    std::vector<std::unique_ptr<TStyGlyphList>> lists_;
};

// The cache while any glyph exists, else none.
TStyGlyphCache* StyGlyphCache();

// The draw states of a glyph: 0 up, 1 disabled, 2 down, 3 exclusive; 4..8
// are the further states a button may pass (state 7 is drawn as 1).
constexpr int StyGlyphStateCount = 9;

// A button's glyph: the bitmap with NumGlyphs state images side by side
// (up, disabled, down, exclusive, hot), its transparent colour and the
// grey-up flag, with the image of every state cached in the shared list of
// the glyph's size.
class TStyGlyph : public QObject {
    Q_OBJECT
public:
    TStyGlyph();
    ~TStyGlyph() override;

    const QImage& Glyph() const { return glyph_; }
    // A new bitmap: NumGlyphs becomes width / height when that divides evenly
    // and is below 6, else 1; the transparent colour its bottom-left pixel.
    void SetGlyph(const QImage& bitmap);
    // 1..5; other values are ignored.
    int NumGlyphs() const { return numGlyphs_; }
    void SetNumGlyphs(int n);
    TColor TransparentColor() const { return transparentColor_; }
    void SetTransparentColor(TColor c);
    // Grey up: the up state shows the disabled look of the up image, and
    // states beyond the bitmap's images fall back on state 2 (state 6 on
    // state 4) instead of the up state.
    bool GrayUp() const { return grayUp_; }
    void SetGrayUp(bool on);

    // The size of one state image (none without a bitmap).
    int Width() const;
    int Height() const;

    // The state whose image `state` shows.
    int MapState(int state) const;
    // The slot of `state`'s image in GlyphList(), made and cached on first
    // use; -1 without a bitmap or for a state outside 0..8.
    int StateIndex(int state);
    // The image of `state` with its transparent pixels see-through (alpha
    // 0); null without a bitmap.
    QImage StateImage(int state);
    // The list of the glyph's size while images are cached, else none.
    TStyGlyphList* GlyphList() const { return list_; }

    // Glyph (in `state`), text and arrow laid out in `face` and drawn, as
    // StyDrawGlyphText.
    TStyGlyphTextRects Draw(TStyCanvas& canvas, const TRect& face, const QString& text,
                            const TStyGlyphTextLayout& layout, int state, unsigned flags, TSty3DCaption* caption,
                            bool enabled, bool multiLine, unsigned textFlags = 0);

    // Drops the cached images.
    void Invalidate();

    // Called with the glyph after a change.
    TNotifyEvent OnChange;

private:
    void Changed();
    // Stores a differing value, then Changed.
    template <typename T>
    void Set(T& field, const T& value)
    {
        if (field == value)
            return;
        field = value;
        Changed();
    }
    QImage MakeImage(int mapped) const;

    QImage glyph_;
    int numGlyphs_ = 1;
    TColor transparentColor_ = clNone;
    bool grayUp_ = false;
    int indices_[StyGlyphStateCount];
    TStyGlyphList* list_ = nullptr;
};
