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
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

namespace brmeasure {

namespace {

// Texts kept per font and kind; beyond, the font's texts start again, so that
// a long report of unique texts does not grow the cache without end.
constexpr qsizetype Limit = 4096;

// Characters up to here are Latin or common: laid out with the font's Latin
// engine, whatever script the text is in.
constexpr char16_t LatinEnd = 0x250;

struct Font {
    int dpi; // 0: the design measures (no device)
    TBRFontSpec spec;
    QImage device;
    std::unique_ptr<QFontMetrics> metrics;
    std::unique_ptr<QFontMetricsF> design;
    int height = 0; // asked of the metrics every time, it loads the font again
    QHash<QString, int> widths;
    QHash<QString, double> designWidths;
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

// A text's width from the font's table, measured and kept on a miss; a full
// table starts again rather than growing without bound.
template <typename T, typename Measure>
T Cached(QHash<QString, T>& table, const QString& text, Measure measure)
{
    if (auto it = table.constFind(text); it != table.cend())
        return *it;
    if (table.size() >= Limit)
        table.clear();
    const T w = measure();
    table.insert(text, w);
    return w;
}

// Whether the screen font lays `text` out with its own face alone, in Latin.
bool OwnLatinGlyphs(const Font& f, const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() >= LatinEnd || !f.ownGlyph[c.unicode()])
            return false;
    return true;
}

double DesignWidthLocked(const TBRFontSpec& spec, const QString& text)
{
    Font& f = Get(0, spec);
    return Cached(f.designWidths, text, [&] { return f.design->horizontalAdvance(text); });
}

} // namespace

int Width(int dpi, const TBRFontSpec& spec, const QString& text)
{
    std::lock_guard g(cache.lock);
    Font& f = Get(dpi, spec);
    // One shaping serves both measures where they agree (an automatic width
    // asks for both).
    if (f.followsDesign && OwnLatinGlyphs(f, text))
        return qRound(DesignWidthLocked(spec, text));
    return Cached(f.widths, text, [&] { return f.metrics->horizontalAdvance(text); });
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
    return DesignWidthLocked(spec, text);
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
