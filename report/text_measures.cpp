#include "report/text_measures.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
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

// The reference device of one resolution.
QImage Device(int dpi)
{
    QImage device(1, 1, QImage::Format_RGB32);
    const int dpm = static_cast<int>(std::lround(dpi / 0.0254));
    device.setDotsPerMeterX(dpm);
    device.setDotsPerMeterY(dpm);
    return device;
}

struct Font {
    int dpi; // 0: the design measures (no device)
    TBRFontSpec spec;
    QImage device;
    std::unique_ptr<QFontMetrics> metrics;
    std::unique_ptr<QFontMetricsF> design;
    int height = 0; // asked of the metrics every time, it loads the font again
    QHash<QString, int> widths;
    QHash<QString, double> designWidths;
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
        f->device = Device(dpi);
        f->metrics = std::make_unique<QFontMetrics>(font, &f->device);
        f->height = f->metrics->height();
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

} // namespace

int Width(int dpi, const TBRFontSpec& spec, const QString& text)
{
    std::lock_guard g(cache.lock);
    Font& f = Get(dpi, spec);
    return Cached(f.widths, text, [&] { return f.metrics->horizontalAdvance(text); });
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
    return Cached(f.designWidths, text, [&] { return f.design->horizontalAdvance(text); });
}

} // namespace brmeasure
