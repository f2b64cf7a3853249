#include "report/text_measures.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QtGui/private/qfont_p.h>
#include <QtGui/private/qfontengine_ft_p.h>
#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

namespace brmeasure {

namespace {

// Texts kept per font and kind; beyond, the font's texts start again.
constexpr size_t Limit = 4096;

// Characters up to here are Latin or common: laid out with the font's Latin
// engine, whatever script the text is in.
constexpr char16_t LatinEnd = 0x250;

// A text's hash: a few multiplies per four characters, where QString's own
// hash costs as much as a lookup should in all.
uint64_t HashText(const QString& text)
{
    const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    uint64_t h = 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(n);
    qsizetype i = 0;
    for (; i + 4 <= n; i += 4) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    }
    for (; i < n; ++i)
        h = (h ^ p[i]) * 0x94D049BB133111EBull;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 32);
}

// Texts and what was measured of them, found with one hash. Holds up to
// Limit texts; the next one starts it again, so that a long report of unique
// texts does not grow it without end.
template <typename T>
class TextTable {
public:
    // The entry of `text`, made (with T's first value) when it is not there.
    T& operator[](const QString& text)
    {
        if (slots_.empty())
            slots_.resize(Capacity);
        const uint64_t h = HashText(text);
        for (size_t i = h & Mask;; i = (i + 1) & Mask) {
            Slot& s = slots_[i];
            if (!s.used)
                break;
            if (s.hash == static_cast<uint32_t>(h) && s.text == text)
                return s.value;
        }
        if (count_ >= Limit)
            Clear();
        size_t i = h & Mask;
        while (slots_[i].used)
            i = (i + 1) & Mask;
        Slot& s = slots_[i];
        s.used = true;
        s.hash = static_cast<uint32_t>(h);
        s.text = text;
        ++count_;
        return s.value;
    }

private:
    static constexpr size_t Capacity = 2 * Limit; // half full at most: short probes
    static constexpr size_t Mask = Capacity - 1;
    // The hash's low half (the slot is found with the whole): the flag fits
    // beside it, 8 bytes less a slot.
    struct Slot {
        uint32_t hash = 0;
        bool used = false;
        QString text;
        T value{};
    };
    void Clear()
    {
        for (Slot& s : slots_)
            s = Slot();
        count_ = 0;
    }
    std::vector<Slot> slots_;
    size_t count_ = 0;
};

// Both advances of a text on a screen font, each measured when first asked.
struct Measures {
    static constexpr int NoWidth = INT_MIN;
    int width = NoWidth;
    double design = std::numeric_limits<double>::quiet_NaN();
};

struct Font {
    int dpi; // 0: the design measures (no device)
    TBRFontSpec spec;
    QImage device;
    std::unique_ptr<QFontMetrics> metrics;
    std::unique_ptr<QFontMetricsF> design; // the unhinted font, on both kinds
    int height = 0; // asked of the metrics every time, it loads the font again
    TextTable<Measures> texts;      // screen fonts
    TextTable<Measures> designWidths; // design fonts (their `design` only)
    // Screen fonts: the font's own face laid out without hinting of the
    // advances, as the design measures are (see SameAdvances), and which of
    // the Latin characters that face draws itself.
    bool followsDesign = false;
    std::array<bool, LatinEnd> ownGlyph{};
};

// Kept to the end of the process: metrics must not outlive the font system
// when statics are torn down.
struct Cache {
    std::mutex lock;
    std::vector<std::unique_ptr<Font>> fonts;
    Font* last = nullptr;
    QCoreApplication* app = nullptr;
    std::atomic<bool> dropped{false}; // the fonts of the system changed
};
Cache& cache = *new Cache;
std::vector<std::unique_ptr<Font>>& fonts = cache.fonts;
Font*& last = cache.last;

// A font added to or removed from the system may change what a name gives.
void Watch()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app == cache.app)
        return;
    // Metrics of an application that has gone are left alone, not freed.
    for (auto& f : fonts)
        f.release();
    fonts.clear();
    last = nullptr;
    cache.app = app;
    if (auto* gui = qobject_cast<QGuiApplication*>(app))
        QObject::connect(gui, &QGuiApplication::fontDatabaseChanged, gui, [] { cache.dropped = true; },
                         Qt::DirectConnection);
}

// The engine that lays out Latin text in `font`; its first face when it
// falls back to other fonts.
QFontEngine* LatinEngine(const QFont& font)
{
    QFontEngine* e = QFontPrivate::get(font)->engineForScript(QChar::Script_Latin);
    if (e && e->type() == QFontEngine::Multi)
        e = static_cast<QFontEngineMulti*>(e)->engine(0);
    return e;
}

// A scalable face whose advances are not hinted takes its glyphs' design
// advances and keeps fractions of pixels, on the screen as in the design
// measures: the same face at the same size then gives the same advances
// glyph for glyph, and the screen width is the design width rounded. With
// hinted advances (or a bitmap face, or another face) the two differ.
bool SameAdvances(QFontEngine* screen, QFontEngine* design)
{
    auto unhinted = [](QFontEngine* e) {
        if (!e || e->type() != QFontEngine::Freetype || !e->supportsHorizontalSubPixelPositions())
            return false;
        auto* ft = static_cast<QFontEngineFT*>(e);
        FT_Face face = ft->non_locked_face();
        return face && FT_IS_SCALABLE(face) && !ft->isScalableBitmap();
    };
    return unhinted(screen) && unhinted(design) && screen->faceId() == design->faceId() &&
           screen->fontDef.pixelSize == design->fontDef.pixelSize &&
           screen->fontDef.weight == design->fontDef.weight && screen->fontDef.style == design->fontDef.style &&
           screen->fontDef.stretch == design->fontDef.stretch && screen->synthesized() == design->synthesized() &&
           screen->fontDef.styleStrategy == design->fontDef.styleStrategy;
}

Font& Get(int dpi, const TBRFontSpec& spec)
{
    Watch();
    if (cache.dropped) {
        fonts.clear();
        last = nullptr;
        cache.dropped = false;
    }
    if (last && last->dpi == dpi && last->spec == spec)
        return *last;
    for (const auto& f : fonts)
        if (f->dpi == dpi && f->spec == spec)
            return *(last = f.get());
    auto f = std::make_unique<Font>();
    f->dpi = dpi;
    f->spec = spec;
    QFont font = BRQFont(spec);
    if (dpi > 0) {
        f->device = ReferenceDevice(dpi);
        const QFont screen(font, &f->device);
        f->metrics = std::make_unique<QFontMetrics>(screen);
        f->height = f->metrics->height();
        QFont unhinted = font;
        unhinted.setHintingPreference(QFont::PreferNoHinting);
        f->design = std::make_unique<QFontMetricsF>(unhinted);
        // Engines belong to the thread's font cache: asked here, not kept.
        QFontEngine* engine = LatinEngine(screen);
        f->followsDesign = SameAdvances(engine, LatinEngine(unhinted));
        if (f->followsDesign)
            for (char16_t u = 0; u < LatinEnd; ++u)
                f->ownGlyph[u] = engine->glyphIndex(u) != 0;
    } else {
        // The font's own widths, unhinted.
        font.setHintingPreference(QFont::PreferNoHinting);
        f->design = std::make_unique<QFontMetricsF>(font);
    }
    fonts.push_back(std::move(f));
    return *(last = fonts.back().get());
}

// Whether the screen font lays `text` out with its own face alone, in Latin.
bool OwnLatinGlyphs(const Font& f, const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() >= LatinEnd || !f.ownGlyph[c.unicode()])
            return false;
    return true;
}

double DesignOf(Font& f, Measures& m, const QString& text)
{
    if (std::isnan(m.design))
        m.design = f.design->horizontalAdvance(text);
    return m.design;
}

// One shaping serves both measures where they agree (an automatic width
// asks for both).
int WidthOf(Font& f, Measures& m, const QString& text)
{
    if (m.width == Measures::NoWidth)
        m.width = f.followsDesign && OwnLatinGlyphs(f, text) ? qRound(DesignOf(f, m, text))
                                                            : f.metrics->horizontalAdvance(text);
    return m.width;
}

} // namespace

int Width(int dpi, const TBRFontSpec& spec, const QString& text)
{
    std::lock_guard g(cache.lock);
    Font& f = Get(dpi, spec);
    return WidthOf(f, f.texts[text], text);
}

Extent Extents(int dpi, const TBRFontSpec& spec, const QString& text)
{
    std::lock_guard g(cache.lock);
    Font& f = Get(dpi, spec);
    Measures& m = f.texts[text];
    const int width = WidthOf(f, m, text);
    return {width, DesignOf(f, m, text)};
}

bool FollowsDesign(int dpi, const TBRFontSpec& spec, const QString& text)
{
    std::lock_guard g(cache.lock);
    Font& f = Get(dpi, spec);
    return f.followsDesign && OwnLatinGlyphs(f, text);
}

int Height(int dpi, const TBRFontSpec& spec)
{
    std::lock_guard g(cache.lock);
    return Get(dpi, spec).height;
}

double DesignWidth(const TBRFontSpec& spec, const QString& text)
{
    std::lock_guard g(cache.lock);
    Font& f = Get(0, spec);
    return DesignOf(f, f.designWidths[text], text);
}

QImage ReferenceDevice(int dpi)
{
    QImage device(1, 1, QImage::Format_RGB32);
    const int dpm = static_cast<int>(std::lround(dpi / 0.0254));
    device.setDotsPerMeterX(dpm);
    device.setDotsPerMeterY(dpm);
    return device;
}

} // namespace brmeasure
