// Button glyphs with their cached state images, the glyph lists and their
// cache, and the program's glyph strip.
#include "styled/glyphs.h"

#include "styled/errors.h"
#include "styled/resource_strings.h"

#include <algorithm>
#include <memory>

// ---------------------------------------------------------------------------
// The glyph strip

void StyLoadGlyphCell(QImage& bitmap, int n)
{
    // The strip is loaded on the first call and shared by every later one. Its cells sit side by
    // side, so cell n starts at x = (n - 1) * 13; for example, n = 3 copies columns 26 to 38.
    static const QImage strip(QStringLiteral(":/StyBMPGLYPH"));
    // A cell is refused when n is below 1, the resource did not load, or the strip is too narrow
    // to hold it. With a strip 78 pixels wide, n = 6 ends exactly at 78 and is copied, while n = 7
    // gives a null image.
    if (n < 1 || strip.isNull() || n * StyGlyphCellWidth > strip.width()) {
        bitmap = QImage();
        return;
    }
    bitmap = strip.copy((n - 1) * StyGlyphCellWidth, 0, StyGlyphCellWidth, StyGlyphCellHeight);
}

// ---------------------------------------------------------------------------
// TStyGlyphList

TStyGlyphList::TStyGlyphList(QObject* owner) : TStyGlyphList(16, 16, owner) {}

// Every slot of the list has this one size; the list is masked because Store fills a mask per slot
// and StateImage reads it back.
TStyGlyphList::TStyGlyphList(int width, int height, QObject* owner) : TStyImageListItem(owner)
{
    SetWidth(width);
    SetHeight(height);
    SetMasked(true);
}

int TStyGlyphList::Store(const QImage& image, TColor transparentColor)
{
    // Only images of the list's exact size are accepted, so callers must cut state images to Width
    // x Height first.
    if (image.width() != Width() || image.height() != Height())
        throw EInvalidGraphicOperation(QString::fromUtf8(SStyInvalidImageSize));
    // used_ is first grown to the list's count, with new entries marked free, so it covers every
    // slot the list holds.
    used_.resize(Count(), false);
    // The first free slot is overwritten in place, so released slots are reused before the list
    // grows.
    const auto free = std::find(used_.begin(), used_.end(), false);
    int slot;
    if (free != used_.end()) {
        slot = static_cast<int>(free - used_.begin());
        QImage blackened, mask;
        // Replace takes a finished image and mask, so the transparent pixels are split out here;
        // AddMasked below does that itself.
        StyMakeMask(image, blackened, mask, transparentColor);
        Replace(slot, blackened, &mask);
    } else {
        slot = AddMasked(image, transparentColor);
        // AddMasked grew the list by one, so used_ is grown again before the new slot is marked.
        used_.resize(Count(), false);
    }
    used_[slot] = true;
    return slot;
}

// Indexes outside the list, including the -1 of a state that was never cached, are ignored.
void TStyGlyphList::Release(int index)
{
    if (index >= 0 && index < static_cast<int>(used_.size()))
        used_[index] = false;
}

bool TStyGlyphList::IsUsed(int index) const
{
    return index >= 0 && index < static_cast<int>(used_.size()) && used_[index];
}

int TStyGlyphList::UsedCount() const { return static_cast<int>(std::count(used_.begin(), used_.end(), true)); }

// ---------------------------------------------------------------------------
// TStyGlyphCache

TStyGlyphList* TStyGlyphCache::GetList(int width, int height)
{
    // Lists are shared by size. Each GetList adds one use, which a matching ReturnList must take
    // back.
    for (const auto& list : lists_)
        if (list->Width() == width && list->Height() == height) {
            ++list->useCount_;
            return list.get();
        }
    lists_.push_back(std::make_unique<TStyGlyphList>(width, height));
    lists_.back()->useCount_ = 1;
    return lists_.back().get();
}

void TStyGlyphCache::ReturnList(TStyGlyphList* list)
{
    // A null list is ignored, and a list with users left stays.
    if (!list || --list->useCount_ > 0)
        return;
    // Removing the entry destroys the list, so its holder must drop the pointer afterwards, as
    // Invalidate does.
    std::erase_if(lists_, [list](const auto& l) { return l.get() == list; });
}

namespace {
// Counts the live TStyGlyph objects; the shared cache exists from the first one made to the last
// one destroyed.
int glyphCount = 0;
std::unique_ptr<TStyGlyphCache> globalCache;
} // namespace

TStyGlyphCache* StyGlyphCache() { return globalCache.get(); }

// ---------------------------------------------------------------------------
// TStyGlyph

TStyGlyph::TStyGlyph()
{
    // -1 marks each state as not yet cached.
    std::fill(std::begin(indices_), std::end(indices_), -1);
    if (glyphCount++ == 0)
        globalCache = std::make_unique<TStyGlyphCache>();
}

TStyGlyph::~TStyGlyph()
{
    // The slots and the list are given back before the count drops, because destroying the last
    // glyph also frees the cache that Invalidate returns the list to.
    Invalidate();
    if (--glyphCount == 0)
        globalCache.reset();
}

// Dropping the cached images makes the next StateIndex rebuild them from the new bitmap, size and
// colour.
void TStyGlyph::Changed()
{
    Invalidate();
    if (OnChange)
        OnChange(this);
}

void TStyGlyph::SetGlyph(const QImage& bitmap)
{
    glyph_ = bitmap;
    const int w = bitmap.width(), h = bitmap.height();
    // For example, 80 x 16 gives 5 images of 16 x 16. 96 x 16 would give 6 and 50 x 16 does not
    // divide evenly, so both fall back to 1.
    numGlyphs_ = h > 0 && w % h == 0 && w / h >= 1 && w / h < 6 ? w / h : 1;
    transparentColor_ = StyBitmapTransparentColor(bitmap);
    Changed();
}

void TStyGlyph::SetNumGlyphs(int n)
{
    if (n >= 1 && n <= 5)
        Set(numGlyphs_, n);
}

void TStyGlyph::SetTransparentColor(TColor c) { Set(transparentColor_, c); }

void TStyGlyph::SetGrayUp(bool on) { Set(grayUp_, on); }

// One state image is a cell of the bitmap; for example, 80 pixels wide with 5 glyphs gives 16.
int TStyGlyph::Width() const { return glyph_.isNull() ? 0 : glyph_.width() / numGlyphs_; }

int TStyGlyph::Height() const { return glyph_.isNull() ? 0 : glyph_.height(); }

// For example, with 4 images, states 0 to 3 map to themselves. State 7 always maps to 1. State 5
// maps to 0, or to 2 with grey up; state 6 with grey up maps to 4.
int TStyGlyph::MapState(int state) const
{
    if (state == 7)
        return 1;
    if (state <= 1 || state < numGlyphs_)
        return state;
    if (grayUp_)
        return state == 6 ? 4 : 2;
    return 0;
}

QImage TStyGlyph::MakeImage(int mapped) const
{
    const int w = Width(), h = Height();
    const QImage up = glyph_.copy(0, 0, w, h);
    QImage image;
    // A mapped state the bitmap holds is cut from its cell, except that grey up draws state 0 as
    // the disabled look of the up image.
    if (mapped < numGlyphs_) {
        if (mapped == 0 && grayUp_)
            StyMakeDisabledBitmap(image, up);
        else
            image = glyph_.copy(mapped * w, 0, w, h);
    } else if (mapped == 1) {
        // Without a disabled image of its own, the disabled state is made from the up image.
        StyMakeEmbossedBitmap(image, up, 0, 0);
    } else {
        // States 2..4 that the bitmap lacks show the up image.
        image = up;
    }
    return image;
}

int TStyGlyph::StateIndex(int state)
{
    if (state < 0 || state >= StyGlyphStateCount || Width() <= 0 || Height() <= 0)
        return -1;
    // Only the first call for a state builds its image; later calls return the stored slot.
    if (indices_[state] >= 0)
        return indices_[state];
    // The list is fetched once per glyph, on its first cached state, so the glyph holds one use of
    // it however many states it caches.
    if (!list_)
        list_ = globalCache->GetList(Width(), Height());
    // Each state gets its own slot, even when two states map to the same image.
    indices_[state] = list_->Store(MakeImage(MapState(state)), transparentColor_);
    return indices_[state];
}

QImage TStyGlyph::StateImage(int state)
{
    const int index = StateIndex(state);
    if (index < 0)
        return QImage();
    // The copy is converted to ARGB32 so that its pixels can be cleared to alpha 0.
    QImage image = list_->Copy(index).convertToFormat(QImage::Format_ARGB32);
    const QImage mask = list_->CopyMask(index);
    // Wherever the mask pixel's RGB is white, the image pixel becomes fully transparent; all other
    // pixels keep their colour.
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((mask.pixel(x, y) & 0xFFFFFFu) == 0xFFFFFFu)
                line[x] = 0;
    }
    return image;
}

TStyGlyphTextRects TStyGlyph::Draw(TStyCanvas& canvas, const TRect& face, const QString& text,
                                   const TStyGlyphTextLayout& layout, int state, unsigned flags,
                                   TSty3DCaption* caption, bool enabled, bool multiLine, unsigned textFlags)
{
    // The state image is built and cached here on first use of that state, so drawing fills the
    // glyph's slots lazily.
    return StyDrawGlyphText(canvas, text, StateImage(state), clNone, layout, flags, face, caption, enabled, multiLine,
                            textFlags);
}

void TStyGlyph::Invalidate()
{
    // Nothing has been cached before the first StateIndex, so there is nothing to give back.
    if (!list_)
        return;
    // Release ignores -1, so states that were never cached pass through harmlessly.
    for (int& index : indices_) {
        list_->Release(index);
        index = -1;
    }
    // Gives back the one use taken in StateIndex; the last glyph of that size frees the list.
    globalCache->ReturnList(list_);
    list_ = nullptr;
}
