#include "report/text_measures.h"

#include "report/layout_rules.h"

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
#include <unordered_map>
#include <vector>

namespace brmeasure {

namespace {

// Texts kept per font and kind; beyond, the font's texts start again.
constexpr size_t Limit = 1024;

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

// A scalable face whose advances are not hinted and keep their fractions.
bool KeepsFractions(QFontEngine* e)
{
    if (!e || e->type() != QFontEngine::Freetype || !e->supportsHorizontalSubPixelPositions())
        return false;
    auto* ft = static_cast<QFontEngineFT*>(e);
    FT_Face face = ft->non_locked_face();
    return face && FT_IS_SCALABLE(face) && !ft->isScalableBitmap();
}

// What each character adds to a design advance beside its right neighbour,
// for a face whose rules are pair kerning at most (see layout_rules.h) and
// whose advances keep their fractions. A text of such characters measures as
// the sum. Every term is Qt's own advance of a text of one to three
// characters, in Qt's 1/64 pixel, so the sum is exactly what Qt gives for
// the whole text, without shaping it.
class PairSums {
public:
    PairSums(QFontEngine* engine, const brlayout::TFaceRules& rules)
    {
        single_.fill(Unknown);
        for (char16_t u = 0x20; u < LatinEnd; ++u) {
            // Controls, the no-break space and the soft hyphen are laid out
            // with rules of their own.
            if ((u >= 0x7F && u <= 0xA0) || u == 0xAD)
                continue;
            const QChar c(u);
            const glyph_t glyph = engine->glyphIndex(u);
            if (glyph == 0 || rules.Touches(glyph) || c.isMark())
                continue;
            if (c.script() == QChar::Script_Latin)
                kind_[u] = Latin;
            else if (c.script() == QChar::Script_Common)
                kind_[u] = Common;
        }
        for (char16_t u : u"aeonstAEONST")
            if (kind_[u] == Latin) {
                latinLetter_ = u;
                break;
            }
    }

    // The design advance of `text` in 1/64 pixel; false when the text has to
    // be shaped as a whole.
    bool Advance(const QFontMetricsF& metrics, const QString& text, int64_t& out)
    {
        const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
        const qsizetype n = text.size();
        if (n == 0 || n > MaxLength)
            return false;
        // A text with a Latin letter is one Latin run; one without is a run
        // of common characters, which the face may kern otherwise.
        bool latin = false;
        for (qsizetype i = 0; i < n; ++i) {
            if (p[i] >= LatinEnd || kind_[p[i]] == Shaped)
                return false;
            latin |= kind_[p[i]] == Latin;
        }
        if (latin && latinLetter_ == 0)
            return false;
        // A pair not met before costs a short shaping: a text with more new
        // pairs than it would take to shape it whole is shaped whole, and
        // teaches one of them.
        std::array<qsizetype, MaxNewPairs + 1> unknown;
        size_t unknowns = 0;
        int64_t sum = Single(metrics, p[n - 1]);
        for (qsizetype i = 0; i + 1 < n; ++i) {
            int32_t value;
            if (Known(latin, p[i], p[i + 1], value))
                sum += value;
            else if (unknowns < unknown.size())
                unknown[unknowns++] = i;
            else
                break;
        }
        if (unknowns > MaxNewPairs) {
            Learn(metrics, latin, p[unknown[0]], p[unknown[0] + 1]);
            return false;
        }
        for (size_t k = 0; k < unknowns; ++k) {
            const char16_t a = p[unknown[k]], b = p[unknown[k] + 1];
            int32_t value; // the same pair may come twice
            sum += Known(latin, a, b, value) ? value : Learn(metrics, latin, a, b);
        }
        out = sum;
        return true;
    }

private:
    enum Kind : uint8_t { Shaped, Common, Latin };
    static constexpr int32_t Unknown = INT32_MIN;
    static constexpr qsizetype MaxLength = 256;
    static constexpr size_t MaxNewPairs = 2;
    static constexpr int16_t NoKern = INT16_MIN;
    static constexpr char16_t AsciiFirst = 0x20, AsciiEnd = 0x7F, AsciiCount = AsciiEnd - AsciiFirst;

    static int32_t Fixed(const QFontMetricsF& m, const QString& text)
    {
        return static_cast<int32_t>(std::lround(m.horizontalAdvance(text) * 64));
    }
    int32_t Single(const QFontMetricsF& m, char16_t c)
    {
        int32_t& v = single_[c];
        if (v == Unknown)
            v = Fixed(m, QString(QChar(c)));
        return v;
    }
    // What `a` adds before `b`, in a Latin run or a common one, when known.
    // Pairs of printable ASCII keep only their kerning, small enough for 16
    // bits; the rest, and any larger, keep the whole value.
    bool Known(bool latin, char16_t a, char16_t b, int32_t& value) const
    {
        if (a < AsciiEnd && b < AsciiEnd && !kerns_[latin].empty()) {
            const int16_t kern = kerns_[latin][size_t(a - AsciiFirst) * AsciiCount + (b - AsciiFirst)];
            if (kern != NoKern) {
                value = single_[a] + kern;
                return true;
            }
        }
        const auto& others = others_[latin];
        if (others.empty())
            return false;
        const auto it = others.find(uint32_t(a) << 16 | b);
        if (it == others.end())
            return false;
        value = it->second;
        return true;
    }
    int32_t Learn(const QFontMetricsF& m, bool latin, char16_t a, char16_t b)
    {
        const int32_t value = Derive(m, latin, a, b);
        const int32_t kern = value - Single(m, a);
        if (a < AsciiEnd && b < AsciiEnd && kern > NoKern && kern <= INT16_MAX) {
            std::vector<int16_t>& table = kerns_[latin];
            if (table.empty())
                table.assign(size_t(AsciiCount) * AsciiCount, NoKern);
            table[size_t(a - AsciiFirst) * AsciiCount + (b - AsciiFirst)] = static_cast<int16_t>(kern);
        } else {
            others_[latin][uint32_t(a) << 16 | b] = value;
        }
        return value;
    }
    int32_t Derive(const QFontMetricsF& m, bool latin, char16_t a, char16_t b)
    {
        if (!latin || kind_[a] == Latin || kind_[b] == Latin) {
            const QChar pair[2] = {QChar(a), QChar(b)};
            return Fixed(m, QString(pair, 2)) - Single(m, b);
        }
        // Two common characters kerned as in a Latin run: after them a
        // letter, whose own pair with `b` is taken off again.
        const QChar three[3] = {QChar(a), QChar(b), QChar(latinLetter_)};
        return Fixed(m, QString(three, 3)) - Fixed(m, QString(three + 1, 2));
    }

    std::array<Kind, LatinEnd> kind_{};
    std::array<int32_t, LatinEnd> single_;
    std::vector<int16_t> kerns_[2];
    std::unordered_map<uint32_t, int32_t> others_[2];
    char16_t latinLetter_ = 0;
};

// Pair sums for the design metrics of `engine`'s face, where its rules allow.
std::unique_ptr<PairSums> MakePairSums(QFontEngine* engine)
{
    if (!KeepsFractions(engine))
        return nullptr;
    const brlayout::TFaceRules rules = brlayout::ReadFaceRules(
        [engine](uint32_t tag) { return engine->getSfntTable(tag); }, static_cast<uint32_t>(engine->glyphCount()));
    if (!rules.pairwise)
        return nullptr;
    return std::make_unique<PairSums>(engine, rules);
}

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
    // The design measures summed by pairs, where the face allows.
    std::unique_ptr<PairSums> pairs;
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
    return KeepsFractions(screen) && KeepsFractions(design) && screen->faceId() == design->faceId() &&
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
        QFontEngine* designEngine = LatinEngine(unhinted);
        f->followsDesign = SameAdvances(engine, designEngine);
        f->pairs = MakePairSums(designEngine);
        if (f->followsDesign)
            for (char16_t u = 0; u < LatinEnd; ++u)
                f->ownGlyph[u] = engine->glyphIndex(u) != 0;
    } else {
        // The font's own widths, unhinted.
        font.setHintingPreference(QFont::PreferNoHinting);
        f->design = std::make_unique<QFontMetricsF>(font);
        f->pairs = MakePairSums(LatinEngine(font));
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
    if (std::isnan(m.design)) {
        int64_t sum;
        m.design = f.pairs && f.pairs->Advance(*f.design, text, sum) ? sum / 64.0 : f.design->horizontalAdvance(text);
    }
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

double PassingDesignWidth(const TBRFontSpec& spec, const QString& text)
{
    std::lock_guard g(cache.lock);
    Measures m;
    return DesignOf(Get(0, spec), m, text);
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
