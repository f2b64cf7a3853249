// The PDF document filter: items to content operators, and the document.
#include "report/pdf_writer.h"

#include "report/pdf_glyph_fonts.h"

#include "platform/code_pages.h"
#include "platform/round.h"
#include "report/bidi_text.h"
#include "report/canvas.h"
#include "report/resource_strings.h"
#include "report/graphic_printables.h"
#include "report/shapes.h"
#include "report/text_measures.h"

#include <QFontMetrics>
#include <QPainterPath>
#include <QTimeZone>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace {

// Bézier control distance for a quarter ellipse, as a fraction of the radius.
constexpr double Kappa = 0.55229;
// Points per 0.1 mm.
constexpr double PointsPerTenthMm = 0.1 * 72 / 25.4;
// A written document goes to the output in pieces of about this size.
constexpr qsizetype FlushSize = 1 << 20;

// ---- numbers, never through a locale ----

void Int(QByteArray& out, int64_t v)
{
    // to_chars writes digits without any locale, so no separator or local digit ever reaches the
    // file.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr - buf);
}

int64_t RoundInt(double v)
{
    return static_cast<int64_t>(qv::Round(v));
}

// printf's "%W.Pf": right-aligned in `width` characters; no "-0".
void Fixed(QByteArray& out, double v, int decimals, int width = 0)
{
    char buf[64];
    // A NaN or infinity is written as 0, since PDF has no such numbers.
    if (!std::isfinite(v))
        v = 0;
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    const char* begin = buf;
    // A negative value that rounds to zeros loses its sign: -0.001 with two decimals gives "0.00",
    // not "-0.00".
    if (buf[0] == '-' && std::all_of(buf + 1, r.ptr, [](char c) { return c == '0' || c == '.'; }))
        ++begin;
    const qsizetype n = r.ptr - begin;
    // Blanks on the left up to `width`; a longer number is written whole.
    if (n < width)
        out.append(width - n, ' ');
    out.append(begin, n);
}

void Colour(QByteArray& out, QRgb c, const char* op)
{
    // Each channel as a fraction of 1 with two decimals in four characters: 255, 128 and 0 give
    // "1.00 0.50 0.00".
    Fixed(out, qRed(c) / 255.0, 2, 4);
    out += ' ';
    Fixed(out, qGreen(c) / 255.0, 2, 4);
    out += ' ';
    Fixed(out, qBlue(c) / 255.0, 2, 4);
    out += op;
    out += "\r\n";
}

// "/F00": the font's resource name, at least two digits.
void FontName(QByteArray& out, int index)
{
    out += "/F";
    // Index 5 gives "/F05", 12 gives "/F12", the same names the glyph fonts give themselves in
    // /Name.
    if (index < 10)
        out += '0';
    Int(out, index);
}

// A literal string's bytes: backslash and both parentheses escaped, line
// ends written as escapes so a content line never breaks inside a string.
void Escaped(QByteArray& out, const QByteArray& bytes)
{
    for (char c : bytes) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '(': out += "\\("; break;
        case ')': out += "\\)"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        // Every other byte, non-ASCII ones included, goes in unchanged.
        default: out += c;
        }
    }
}

// An information string: Latin-1 where the text allows, else UTF-16 with its
// byte order mark; escaped like a text.
QByteArray InfoString(const QString& text)
{
    // Printable Latin-1 only: control characters, 0x7F to 0x9F and the soft hyphen force UTF-16.
    const bool latin = std::all_of(text.begin(), text.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 0x20 && u < 0x7F) || (u >= 0xA0 && u <= 0xFF && u != 0xAD);
    });
    QByteArray bytes;
    if (latin) {
        bytes = text.toLatin1();
    } else {
        // UTF-16 big-endian after the FE FF mark, two bytes per unit, surrogates left as they are.
        bytes = "\xFE\xFF";
        for (QChar c : text) {
            bytes += static_cast<char>(c.unicode() >> 8);
            bytes += static_cast<char>(c.unicode() & 0xFF);
        }
    }
    QByteArray out;
    Escaped(out, bytes);
    return out;
}

// "D:YYYYMMDDHHmmSS+HH'mm'".
QByteArray PdfDate(const QDateTime& t)
{
    QByteArray out = "D:";
    auto two = [&out](int v) {
        if (v < 10)
            out += '0';
        Int(out, v);
    };
    const QDate d = t.date();
    const QTime tm = t.time();
    Int(out, d.year());
    two(d.month());
    two(d.day());
    two(tm.hour());
    two(tm.minute());
    two(tm.second());
    // Minutes east of UTC: 90 gives "+01'30'", -300 gives "-05'00'", 0 gives "Z".
    const int offset = t.offsetFromUtc() / 60;
    if (offset == 0) {
        out += 'Z';
        return out;
    }
    out += offset < 0 ? '-' : '+';
    two(std::abs(offset) / 60);
    out += '\'';
    two(std::abs(offset) % 60);
    out += '\'';
    return out;
}

// Points of a path: "x y " with one decimal, six characters each.
void Point(QByteArray& out, double x, double y)
{
    // One decimal, six characters: 12.34 gives "  12.3".
    Fixed(out, x, 1, 6);
    out += ' ';
    Fixed(out, y, 1, 6);
}

void Move(QByteArray& out, double x, double y)
{
    Point(out, x, y);
    out += " m";
}

void Curve(QByteArray& out, double x1, double y1, double x2, double y2, double x3, double y3)
{
    for (double v : {x1, y1, x2, y2, x3, y3}) {
        out += ' ';
        Fixed(out, v, 1, 6);
    }
    out += " c";
}

// Whole numbers, blank-separated.
void Ints(QByteArray& out, std::initializer_list<double> values)
{
    bool first = true;
    for (double v : values) {
        if (!first)
            out += ' ';
        first = false;
        Int(out, RoundInt(v));
    }
}

// Positions to a hundredth of a point, the zeros after it left out: whole
// points put a thin line or an edge up to half a point off its place.
void Coords(QByteArray& out, std::initializer_list<double> values)
{
    bool first = true;
    for (double v : values) {
        if (!first)
            out += ' ';
        first = false;
        out += PdfShortNumber(v);
    }
}

// A straight segment from (x1, y1) to (x2, y2), left unstroked for the caller to paint.
void Line(QByteArray& out, double x1, double y1, double x2, double y2)
{
    Coords(out, {x1, y1});
    out += " m ";
    Coords(out, {x2, y2});
    out += " l";
}

void RectPath(QByteArray& out, double x, double y, double w, double h)
{
    Coords(out, {x, y, w, h});
    out += " re";
}

// A rounded rectangle from its lower-left corner; rx, ry the corner radii.
void RoundRectPath(QByteArray& out, double x, double y, double w, double h, double rx, double ry)
{
    // The path runs counterclockwise from the bottom edge just right of the lower-left corner:
    // bottom, right, top, left, each straight part followed by a quarter ellipse whose control
    // points lie Kappa times the radius from its ends.
    const double kx = rx * Kappa, ky = ry * Kappa;
    const double r = x + w, t = y + h;
    Move(out, x + rx, y);
    out += ' ';
    Point(out, r - rx, y);
    out += " l";
    Curve(out, r - rx + kx, y, r, y + ry - ky, r, y + ry);
    out += ' ';
    Point(out, r, t - ry);
    out += " l";
    Curve(out, r, t - ry + ky, r - rx + kx, t, r - rx, t);
    out += ' ';
    Point(out, x + rx, t);
    out += " l";
    Curve(out, x + rx - kx, t, x, t - ry + ky, x, t - ry);
    out += ' ';
    Point(out, x, y + ry);
    out += " l";
    Curve(out, x, y + ry - ky, x + rx - kx, y, x + rx, y);
}

void LineWidth(QByteArray& out, double w, int decimals, int width = 0)
{
    Fixed(out, w, decimals, width);
    out += " w\r\n";
}

// Hatch lines over a box (lower-left x, y) of a page whose top-left corner
// is at (left, top), 8 device pixels at 96 per inch apart and through the
// pixels the page's hatch patterns fill, counted from that corner: rows 3
// and columns 4 of every 8, diagonals where across plus or minus down is a
// multiple of 8. The caller clips them.
void Hatch(QByteArray& out, TBRBrushStyle style, QRgb colour, double x, double y, double w, double h, double left,
           double top)
{
    // 8 pixels at 96 per inch are 6 points; a pixel is 0.75 point, so pixel 3's middle (3.5
    // pixels) is 2.625 points and pixel 4's (4.5 pixels) 3.375.
    constexpr double Step = 6;      // points
    constexpr double Row = 2.625;    // the middle of pixel 3, in points
    constexpr double Column = 3.375; // the middle of pixel 4
    // The first line at or before `from` of the lines at phase + n * Step.
    auto first = [](double from, double phase) { return std::floor((from - phase) / Step) * Step + phase; };
    // first(10, 2.625) gives floor(7.375 / 6) * 6 + 2.625 = 8.625, the last line at or before 10,
    // so each loop starts at or outside the box's edge and the clip trims what overhangs.
    LineWidth(out, 0.75, 2);
    Colour(out, colour, " RG");
    // Cross draws both straight sets and DiagCross both diagonal sets.
    const bool horizontal = style == TBRBrushStyle::Horizontal || style == TBRBrushStyle::Cross;
    const bool vertical = style == TBRBrushStyle::Vertical || style == TBRBrushStyle::Cross;
    const bool forward = style == TBRBrushStyle::FDiagonal || style == TBRBrushStyle::DiagCross;
    const bool backward = style == TBRBrushStyle::BDiagonal || style == TBRBrushStyle::DiagCross;
    auto segment = [&out](double x1, double y1, double x2, double y2) {
        Point(out, x1, y1);
        out += " m ";
        Point(out, x2, y2);
        out += " l\r\n";
    };
    // Distances down from the top edge.
    if (horizontal)
        for (double d = first(top - y - h, Row); d <= top - y; d += Step)
            segment(x, top - d, x + w, top - d);
    // Vertical lines at left + Column plus multiples of Step, counted from the page's left edge so
    // hatches of neighbouring boxes line up.
    if (vertical)
        for (double v = first(x, left + Column); v <= x + w; v += Step)
            segment(v, y, v, y + h);
    // Diagonals at 45 degrees over the box: forward ones fall to the right
    // on the page ("\\", across + up constant), backward ones rise ("/",
    // across - up constant); y grows upwards here.
    if (forward)
        for (double c = first(x + y, std::fmod(left + top, Step)); c <= x + w + y + h; c += Step)
            segment(c - y, y, c - y - h, y + h);
    // Backward lines run over the box's range of across minus up, from x - y - h at its upper-left
    // to x + w - y at its lower-right.
    if (backward)
        for (double c = first(x - y - h, std::fmod(left - top, Step)); c <= x + w - y; c += Step)
            segment(c + y, y, c + y + h, y + h);
    // All segments are stroked together by one operator.
    out += "S\r\n";
}

// The page's dash patterns, in units of the line's width (a line thinner
// than a point counts as one): dash 4, gap 2, dot 1. Empty for a solid line.
std::vector<int> DashPattern(TBRPenStyle style)
{
    switch (style) {
    case TBRPenStyle::Dash: return {4, 2};
    case TBRPenStyle::Dot: return {1, 2};
    case TBRPenStyle::DashDot: return {4, 2, 1, 2};
    case TBRPenStyle::DashDotDot: return {4, 2, 1, 2, 1, 2};
    default: return {};
    }
}

TBRPdfShapeKind KindOf(TBRShapeType t)
{
    switch (t) {
    case brsRectangle: return pskRectangle;
    case brsCircle: return pskEllipse;
    case brsVertLine: return pskVertLine;
    case brsHorLine: return pskHorLine;
    case brsTopAndBottom: return pskTopAndBottom;
    case brsRightAndLeft: return pskLeftAndRight;
    case brsRoundRect: return pskRoundRect;
    }
    // A shape type not listed draws as a rectangle.
    return pskRectangle;
}

} // namespace

TBRPDFDocumentFilter::TBRPDFDocumentFilter(const QString& fileName) : TBRPAbstractExportFilter(fileName) {}

TBRPDFDocumentFilter::~TBRPDFDocumentFilter() = default;

QString TBRPDFDocumentFilter::Description() const { return QString::fromUtf8(SBRPdfFilterDescription); }
QString TBRPDFDocumentFilter::FilterName() const { return QString::fromUtf8(SBRPdfFilterName); }

void TBRPDFDocumentFilter::SetDocumentInfo(const QString& creator, const QString& author, const QString& title,
                                           const QString& subject)
{
    Creator = creator;
    Author = author;
    Title = title;
    Subject = subject;
}

void TBRPDFDocumentFilter::Start(int pageWidth, int pageLength, const TBRFont& font)
{
    pages_.clear();
    pageOpen_ = false;
    firstPage_ = true;
    fonts_.clear();
    fontIndex_.clear();
    resources_ = 0;
    // Zero or negative sizes keep the paper size already set; 2100 tenths of a millimetre (210 mm)
    // give 595.28 points.
    if (pageWidth > 0 && pageLength > 0) {
        paperWidth_ = pageWidth * PointsPerTenthMm;
        paperHeight_ = pageLength * PointsPerTenthMm;
    }
    // A blank name keeps the earlier default, which PdfSpec puts in for fonts without a name.
    if (!font.Name.trimmed().isEmpty())
        defaultFontName_ = font.Name.trimmed();
    OpenOutput(FileName());
    TBRPAbstractExportFilter::Start(pageWidth, pageLength, font);
}

void TBRPDFDocumentFilter::OpenPage()
{
    // Device units of the job's printer; without one, the page store's.
    const double screen = ScreenPixelsPerInch() / 254.0;
    // ScreenPixelsPerInch / 254 is pixels per 0.1 mm: 96 per inch gives 0.378.
    devPerTenthMmX_ = Printer() && Printer()->XFactor() > 0 ? Printer()->XFactor() : screen;
    devPerTenthMmY_ = Printer() && Printer()->YFactor() > 0 ? Printer()->YFactor() : screen;
    // Points per device unit: the inverse of units per millimetre, times 72 / 25.4; at 96 per inch
    // this is 0.75.
    ptPerDevX_ = 1.0 / (devPerTenthMmX_ * 10) * 72 / 25.4;
    ptPerDevY_ = 1.0 / (devPerTenthMmY_ * 10) * 72 / 25.4;
    // Whole points, as the media box has them: the y axis turns at its top.
    Page p;
    p.width = static_cast<double>(RoundInt(paperWidth_));
    p.height = static_cast<double>(RoundInt(paperHeight_));
    pages_.push_back(std::move(p));
    pageOpen_ = true;
}

void TBRPDFDocumentFilter::ClosePage()
{
    if (!pageOpen_)
        return;
    // Ends the text object WriteDocument opens with "BT" ahead of the page's text.
    pages_.back().text += "ET\r\n";
    pageOpen_ = false;
}

TBRPDFDocumentFilter::Page& TBRPDFDocumentFilter::PageInHand()
{
    if (!pageOpen_)
        OpenPage();
    return pages_.back();
}

void TBRPDFDocumentFilter::NewPage()
{
    // The first NewPage only makes sure a page exists, so items drawn before it land on page one.
    if (firstPage_) {
        firstPage_ = false;
        if (!pageOpen_)
            OpenPage();
        return;
    }
    ClosePage();
    OpenPage();
}

const QFontMetrics& TBRPDFDocumentFilter::Metrics(const TBRFontSpec& spec)
{
    const QString key = spec.name + QLatin1Char('\t') + QString::number(spec.height) + QLatin1Char('\t') +
                        QString::number(spec.style);
    auto it = metrics_.find(key);
    // Each metrics object is held by a shared pointer, so the reference returned stays valid when
    // the hash grows and moves its values.
    if (it == metrics_.end())
        it = metrics_.insert(key, std::make_shared<QFontMetrics>(BRQFont(spec)));
    return **it;
}

TBRPdfFontSpec TBRPDFDocumentFilter::PdfSpec(const TBRFont& font) const
{
    TBRPdfFontSpec spec;
    // A font without a name would give "/BaseFont /": the report's font stands in.
    spec.name = font.Name.trimmed().isEmpty() ? defaultFontName_ : font.Name.trimmed();
    spec.bold = font.Style & fsBold;
    spec.italic = font.Style & fsItalic;
    spec.charset = font.Charset;
    return spec;
}

TBRPDFDocumentFilter::UsedFont& TBRPDFDocumentFilter::FontFor(const TBRFont& font)
{
    const TBRPdfFontSpec spec = PdfSpec(font);
    const QString key = spec.name + QLatin1Char('\t') + (spec.bold ? QLatin1Char('B') : QLatin1Char('-')) +
                        (spec.italic ? QLatin1Char('I') : QLatin1Char('-')) + QLatin1Char('\t') +
                        QString::number(spec.charset);
    // Fonts are held by unique pointer, so the index's raw pointers stay valid as fonts_ grows.
    if (UsedFont* f = fontIndex_.value(key))
        return *f;
    auto used = std::make_unique<UsedFont>();
    used->font = PdfFont(spec, FontHandling, &customWidths_, &customEncodings_);
    // Encoding 0 gets its resource number at once; further encodings get theirs in ResourceIndex.
    used->indices.push_back(resources_++);
    fontIndex_.insert(key, used.get());
    fonts_.push_back(std::move(used));
    return *fonts_.back();
}

int TBRPDFDocumentFilter::ResourceIndex(UsedFont& used, int encoding)
{
    // A further encoding gets its resource when a text first needs it.
    while (static_cast<int>(used.indices.size()) <= encoding)
        used.indices.push_back(resources_++);
    return used.indices[static_cast<size_t>(encoding)];
}

void TBRPDFDocumentFilter::TextOut(double x, double y, const TBRFont& font, TBRColor, TAlignment alignment,
                                   const QString& text, bool rightToLeft)
{
    if (text.isEmpty())
        return;
    Page& page = PageInHand();
    // Dots per inch from dots per 0.1 mm: 0.378 gives 96.
    const int dpi = qv::RoundInt(devPerTenthMmY_ * 254);
    const TBRFontSpec spec = font.Spec(dpi);
    // The standard fonts draw their own characters only: the rest is embedded.
    const bool beyondStandard = FontHandling == pfhStandard && [&] {
        const TBRPdfFontSpec pdf = PdfSpec(font);
        const QString standard = PdfStandardFontName(pdf.name, pdf.bold, pdf.italic);
        // Symbol and ZapfDingbats have character sets of their own, so this check never sends
        // their text to the embedded path.
        if (standard == QLatin1String("Symbol") || standard == QLatin1String("ZapfDingbats"))
            return false;
        for (uint ch : text.toUcs4())
            if (ch >= 0x20 && !PdfStandardFontsDraw(ch))
                return true;
        return false;
    }();
    // Text the standard fonts cannot draw, or that needs layout, is written glyph by glyph in
    // embedded fonts instead.
    if (beyondStandard || BRPdfNeedsLayout(spec, text)) {
        LaidOutText(x, y, font, alignment, text, rightToLeft);
        return;
    }
    UsedFont& used = FontFor(font);
    const QFontMetrics& fm = Metrics(spec);
    TBRPrinter* printer = Printer();
    // Without a printer, positions in 0.1 mm become device units through the factors OpenPage set,
    // rounded to whole units.
    double devX = printer ? printer->XPos(x) : static_cast<double>(RoundInt(x * devPerTenthMmX_));
    const int devY = printer ? printer->YPos(y) : static_cast<int>(RoundInt(y * devPerTenthMmY_));
    const bool decorated = font.Style & (fsUnderline | fsStrikeOut);
    // Aligned and decorated by the width the viewer draws: the font's own advances.
    double width = 0;
    // The width is measured only when needed: to move the start for alignment, or as the length of
    // the decoration lines.
    if (alignment != TAlignment::taLeftJustify || decorated) {
        width = brmeasure::PassingDesignWidth(font.Spec(dpi), text);
        // Right alignment moves the start left by the whole width, centring by half of it.
        if (alignment != TAlignment::taLeftJustify)
            devX -= alignment == TAlignment::taRightJustify ? width : width / 2;
    }
    const double px = devX * Across() + XOffset;
    // PDF places text at its baseline: the item's top plus the ascent, then turned to y counted up
    // from the page's bottom.
    const double baseline = (devY + fm.ascent()) * Down() + YOffset;
    const double py = page.height - baseline + VerticalShift;
    // The point size from the font's pixel height: 16 pixels at 96 per inch give 12 points.
    const double size = std::abs(font.Height()) * 72.0 / std::max(1, font.PixelsPerInch());

    QByteArray& t = page.text;
    Colour(t, font.Color, " rg");
    // One run per encoding of the font; each Tj goes on where the last ended.
    bool first = true;
    // The file places the characters from the left, in the order the page shows them.
    for (const TBRPdfTextRun& run : used.font.Encode(BRVisualLine(text, rightToLeft))) {
        if (!first)
            t += ' ';
        // Each run's encoding has its own resource name.
        FontName(t, ResourceIndex(used, run.encoding));
        t += ' ';
        t += PdfShortNumber(size);
        t += " Tf";
        // Only the first run sets the text matrix; each later Tj goes on where the previous one
        // left the pen.
        if (first) {
            t += "\r\n 1 0 0 1 ";
            Coords(t, {px, py});
            t += " Tm";
        }
        t += " (";
        Escaped(t, run.bytes);
        t += ") Tj\r\n";
        first = false;
    }
    if (decorated)
        Decorate(t, used, font, px, py, width * Across(), size);
}

void TBRPDFDocumentFilter::Decorate(QByteArray& t, UsedFont& used, const TBRFont& font, double px, double py,
                                    double width, double size)
{
    // PDF texts have no such lines: they are drawn from the font's
    // metrics, between two text objects.
    const TBRPdfDecoration d = used.font.Decoration();
    // Thickness and offsets are 1/1000 em of the size: a thickness of 50 at 12 points gives a
    // 0.6-point line.
    const double right = px + width;
    // The text object is closed, the lines drawn in a saved state, and a new text object opened so
    // the page's closing ET still has its BT; later text sets its own matrix again.
    t += "ET\r\nq\r\n";
    LineWidth(t, d.thickness * size / 1000, 2);
    Colour(t, font.Color, " RG");
    for (const auto& [on, at] : {std::pair{fsUnderline, d.underline}, std::pair{fsStrikeOut, d.strikeOut}}) {
        if (!(font.Style & on))
            continue;
        // The decoration's offset is added to the baseline, in points.
        const double ly = py + at * size / 1000;
        Line(t, px, ly, right, ly);
        t += " S\r\n";
    }
    t += "Q\r\nBT\r\n";
}

TBRPDFDocumentFilter::GlyphFontUse* TBRPDFDocumentFilter::GlyphFontFor(const QRawFont& face, const TBRFont& font)
{
    const bool bold = font.Style & fsBold, italic = font.Style & fsItalic;
    const QString key = TBRPdfGlyphFont::Key(face, bold, italic);
    if (auto it = glyphFontIndex_.constFind(key); it != glyphFontIndex_.constEnd())
        return *it;
    auto use = std::make_unique<GlyphFontUse>(GlyphFontUse{TBRPdfGlyphFont(face, bold, italic), 0});
    // An unusable face is remembered as null, so it is examined once and its glyphs always go to
    // outlines.
    if (!use->font.Usable()) {
        glyphFontIndex_.insert(key, nullptr);
        return nullptr;
    }
    // Resource numbers are shared with the ordinary fonts, so no two resources get the same /F
    // name.
    use->index = resources_++;
    glyphFontIndex_.insert(key, use.get());
    glyphFonts_.push_back(std::move(use));
    return glyphFonts_.back().get();
}

void TBRPDFDocumentFilter::LaidOutText(double x, double y, const TBRFont& font, TAlignment alignment,
                                       const QString& text, bool rightToLeft)
{
    Page& page = PageInHand();
    const int dpi = qv::RoundInt(devPerTenthMmY_ * 254);
    const TBRFontSpec spec = font.Spec(dpi);
    const TBRPdfLine line = BRPdfLaidOutLine(spec, dpi, text, rightToLeft);
    const QFontMetrics& fm = Metrics(spec);
    TBRPrinter* printer = Printer();
    double devX = printer ? printer->XPos(x) : static_cast<double>(RoundInt(x * devPerTenthMmX_));
    const int devY = printer ? printer->YPos(y) : static_cast<int>(RoundInt(y * devPerTenthMmY_));
    if (alignment != TAlignment::taLeftJustify)
        devX -= alignment == TAlignment::taRightJustify ? line.width : line.width / 2;
    const double baseline = devY + fm.ascent();
    // The glyphs as large as the page draws them.
    const double size = std::max(1, spec.height) * Down();
    // Glyph offsets are device pixels from the line's left end and baseline; these turn them into
    // PDF points, placeY onto the upward axis.
    auto placeX = [&](double gx) { return (devX + gx) * Across() + XOffset; };
    auto placeY = [&](double gy) { return page.height - ((baseline + gy) * Down() + YOffset) + VerticalShift; };

    QByteArray& t = page.text;
    Colour(t, font.Color, " rg");
    GlyphFontUse* current = nullptr;
    bool stroked = false;
    std::vector<const TBRPdfGlyph*> outlines;
    // Glyphs of faces that cannot be embedded are only collected here, to be drawn as outlines
    // after the text.
    for (size_t i = 0; i < line.glyphs.size();) {
        const TBRPdfGlyph& g = line.glyphs[i];
        GlyphFontUse* use = GlyphFontFor(g.face, font);
        if (!use) {
            outlines.push_back(&g);
            ++i;
            continue;
        }
        // One piece per face and height, its glyphs spaced as on the page.
        size_t end = i + 1;
        while (end < line.glyphs.size() && std::abs(line.glyphs[end].y - g.y) < 1e-3 &&
               GlyphFontFor(line.glyphs[end].face, font) == use)
            ++end;
        // Font and render mode stay in force within the text object, so they are written only when
        // the face changes.
        if (use != current) {
            // Strokes round the outlines thicken a face that has no bold, as the page does.
            const bool stroke = use->font.SyntheticBold();
            if (stroke && !stroked) {
                Colour(t, font.Color, " RG");
                LineWidth(t, size / 24, 2);
                // Render mode 2 fills the glyphs and then strokes them in the colour and width set
                // here, a twenty-fourth of the size.
                t += "2 Tr\r\n";
            } else if (!stroke && stroked) {
                t += "0 Tr\r\n";
            }
            stroked = stroke;
            FontName(t, use->index);
            t += ' ';
            t += PdfShortNumber(size);
            t += " Tf\r\n";
            current = use;
        }
        // A face without italics is slanted, as the page slants it.
        t += use->font.SyntheticItalic() ? " 1 0 0.2126 1 " : " 1 0 0 1 ";
        Coords(t, {placeX(g.x), placeY(g.y)});
        t += " Tm [";
        for (size_t k = i; k < end; ++k) {
            const TBRPdfGlyph& h = line.glyphs[k];
            const uint16_t code = use->font.Code(h.glyph, h.text);
            t += '<';
            t += QByteArray::number(code, 16).rightJustified(4, '0').toUpper();
            t += '>';
            if (k + 1 < end) {
                const double step = (line.glyphs[k + 1].x - h.x) * Across();
                // TJ numbers are thousandths of the size and move the next glyph left when
                // positive: an advance of 500 with a step of 5.5 points at size 10 gives 500 - 550
                // = -50, moving it 0.5 point right.
                const double adjust = use->font.Advance(code) - step * 1000 / size;
                // Adjustments under 0.005 change nothing visible and are left out.
                if (std::abs(adjust) >= 0.005) {
                    t += ' ';
                    t += PdfShortNumber(adjust);
                    t += ' ';
                }
            }
        }
        t += "] TJ\r\n";
        i = end;
    }
    // Mode 0 again, so later text fills normally.
    if (stroked)
        t += "0 Tr\r\n";
    if (!outlines.empty()) {
        // A face that cannot be embedded (Type 1 outlines): its glyphs are
        // drawn as their outlines, between two text objects; invisible text
        // over them keeps what they stand for.
        QFont sans;
        sans.setStyleHint(QFont::SansSerif);
        sans.setFamily(QStringLiteral("Sans Serif"));
        TBRFont plain = font;
        plain.Style = 0;
        GlyphFontUse* carrier = GlyphFontFor(QRawFont::fromFont(sans), plain);
        // The carrier must code per text: a compact face would give every text glyph 0's one code
        // and a single ToUnicode entry.
        if (carrier && carrier->font.CodesPerText()) {
            // Render mode 3 paints nothing: the text is there only to be searched and copied.
            t += "3 Tr\r\n";
            FontName(t, carrier->index);
            t += ' ';
            t += PdfShortNumber(size);
            t += " Tf\r\n";
            for (const TBRPdfGlyph* g : outlines) {
                if (g->text.isEmpty())
                    continue;
                t += " 1 0 0 1 ";
                Coords(t, {placeX(g->x), placeY(g->y)});
                t += " Tm [<";
                const QList<QPointF> advance =
                    g->face.advancesForGlyphIndexes(QList<quint32>{g->glyph}, QRawFont::UseDesignMetrics);
                const double own = advance.isEmpty() || g->face.pixelSize() <= 0
                                       ? 0
                                       : advance.front().x() * 1000 / g->face.pixelSize();
                // The carrier's glyph 0 with one code per text, given the outlined glyph's own
                // width so a selection covers it.
                t += QByteArray::number(carrier->font.Code(0, g->text, own), 16).rightJustified(4, '0').toUpper();
                t += ">] TJ\r\n";
            }
            t += "0 Tr\r\n";
        }
        // The outlines are paths, drawn outside the text object; all of them are filled together
        // by the single f below.
        t += "ET\r\nq\r\n";
        for (const TBRPdfGlyph* g : outlines) {
            const QPainterPath path = g->face.pathForGlyph(g->glyph);
            for (int e = 0; e < path.elementCount(); ++e) {
                const QPainterPath::Element el = path.elementAt(e);
                Coords(t, {placeX(g->x + el.x), placeY(g->y + el.y)});
                // Qt stores a cubic curve as its first control point followed by two data
                // elements, the second control point and the end point, which together give the
                // three points of c.
                if (el.type == QPainterPath::CurveToElement) {
                    for (int k = 1; k <= 2 && e + k < path.elementCount(); ++k) {
                        const QPainterPath::Element c = path.elementAt(e + k);
                        t += ' ';
                        Coords(t, {placeX(g->x + c.x), placeY(g->y + c.y)});
                    }
                    e += 2;
                    t += " c\r\n";
                } else {
                    t += el.type == QPainterPath::MoveToElement ? " m\r\n" : " l\r\n";
                }
            }
        }
        t += "f\r\nQ\r\nBT\r\n";
    }
    if (font.Style & (fsUnderline | fsStrikeOut)) {
        // Lines under and through the text, not over the room of its tabs.
        double from = 0;
        auto pieces = line.tabs;
        // A gap at the line's end makes the loop draw the last piece: width 100 with a tab from 30
        // to 50 gives lines over 0 to 30 and over 50 to 100.
        pieces.emplace_back(line.width, line.width);
        for (const auto& [gapFrom, gapTo] : pieces) {
            if (gapFrom > from)
                Decorate(t, FontFor(font), font, placeX(from), placeY(0), (gapFrom - from) * Across(), size);
            // An overlapping gap never moves the start back.
            from = std::max(from, gapTo);
        }
    }
}

void TBRPDFDocumentFilter::GraphicItem(double x, double y, TBRPrintable* control)
{
    // Pictures take their own path before any shape test.
    if (auto* picture = dynamic_cast<TBRCustomDBImage*>(control)) {
        PictureItem(*picture);
        return;
    }
    auto* graphic = dynamic_cast<TBRGraphicPrintable*>(control);
    if (!graphic)
        return;
    TBRPdfShapeItem item;
    const TBRShapeType figure = graphic->Figure();
    // A figure's round rectangle is not drawn on the page either.
    if (figure == brsRoundRect && !dynamic_cast<TBRShape*>(graphic))
        return;
    item.kind = KindOf(figure);
    item.x = x;
    item.y = y;
    PageInHand();
    // A placed control measures in 0.1 mm; the report's stand-ins (frame
    // lines, backgrounds) are set up in device units.
    if (graphic->ParentReport()) {
        const double w = graphic->Size().Width() * devPerTenthMmX_;
        item.width = static_cast<double>(RoundInt(w));
        item.height = static_cast<double>(RoundInt(graphic->Size().Height() * devPerTenthMmY_));
        if (auto* shape = dynamic_cast<TBRShape*>(graphic))
            item.corner = std::trunc(item.width * static_cast<double>(shape->RoundFactor));
    } else {
        item.width = graphic->Width();
        item.height = graphic->Height();
    }
    item.lineWidth = graphic->Pen.width;
    item.style = graphic->Pen.style;
    item.pen = graphic->Pen.color;
    item.brush = graphic->Brush.color;
    item.hatch = graphic->Brush.style;
    // The brush fills first and the pen draws over it, so the outline stays on top; each is its
    // own ShapeItem call.
    if (graphic->Brush.style != TBRBrushStyle::Clear) {
        item.filled = true;
        ShapeItem(item);
    }
    if (graphic->Pen.style != TBRPenStyle::Clear) {
        item.filled = false;
        ShapeItem(item);
    }
}

void TBRPDFDocumentFilter::PictureItem(TBRCustomDBImage& control)
{
    // Without a blob field nothing is drawn, as on the page.
    if (!control.HasBlobField())
        return;
    const QImage picture = control.CurrentPicture();
    const TBRPicturePlacement p = control.Placement(picture.size());
    // Fill paints the area in the control's colour; Draw places the visible part of the picture,
    // clipped when the placement asks for it.
    if (p.action == TBRPicturePlacement::Fill) {
        TBRPdfShapeItem fill;
        fill.x = p.rect.x();
        fill.y = p.rect.y();
        fill.width = p.rect.width();
        fill.height = p.rect.height();
        fill.brush = control.Color();
        fill.filled = true;
        ShapeItem(fill);
    } else if (p.action == TBRPicturePlacement::Draw) {
        const QRectF clip = p.clipped ? QRectF(p.clip) : QRectF();
        ImageItem(p.sourceDest.x(), p.sourceDest.y(), p.sourceDest.width(), p.sourceDest.height(),
                  VisiblePicture(picture, p), clip);
    }
}

void TBRPDFDocumentFilter::ShapeItem(const TBRPdfShapeItem& item)
{
    Page& page = PageInHand();
    const bool line = item.kind != pskRectangle && item.kind != pskEllipse && item.kind != pskRoundRect;
    // A line has no inside, so the brush call for a line draws nothing.
    if (line && item.filled)
        return;
    const double x = item.x * Across() + XOffset;
    // PDF y grows upwards: the item's top edge is the page height less its place down the page.
    const double y = page.height - (item.y * Down() + YOffset) + VerticalShift; // top edge
    const double w = item.width * Across();
    const double h = item.height * Down();
    QByteArray& g = page.graphics;
    // A dashed outline keeps its pattern (and the round ends a wide pen
    // gives its dashes on the page) to itself; an open line is stroked
    // without closing it, which would dash it back over itself.
    const std::vector<int> dashes = item.filled ? std::vector<int>() : DashPattern(item.style);
    const char* const strokeOp = dashes.empty() ? " s\r\n" : " S\r\n";
    // The dash pattern is set inside q and Q so it ends with this item; widths under a point use 1
    // as the unit, so Dash at width 3 gives [12 6].
    if (!dashes.empty()) {
        const double unit = std::max(item.lineWidth, 1.0);
        g += "q\r\n[";
        for (size_t i = 0; i < dashes.size(); ++i) {
            if (i > 0)
                g += ' ';
            g += PdfShortNumber(dashes[i] * unit);
        }
        g += "] 0 d\r\n";
        // Round caps for wide pens.
        if (item.lineWidth > 1)
            g += "1 J\r\n";
    }
    auto stroke = [&](int decimals, int width) {
        LineWidth(g, item.lineWidth, decimals, width);
        Colour(g, item.pen, " RG");
    };
    auto lines = [&](std::initializer_list<std::array<double, 4>> segments) {
        stroke(0, 2);
        bool first = true;
        for (const auto& s : segments) {
            if (!first)
                g += ' ';
            first = false;
            Line(g, s[0], s[1], s[2], s[3]);
        }
        g += strokeOp;
    };
    switch (item.kind) {
    case pskRectangle:
    case pskRoundRect:
    case pskEllipse: {
        // Every brush style other than Solid is drawn as hatch lines, not as a fill.
        const bool hatched = item.filled && item.hatch != TBRBrushStyle::Solid;
        // An ellipse's outline takes its width and colour from stroke; a filled ellipse only sets
        // the fill colour below.
        if (item.kind == pskEllipse && !item.filled)
            stroke(0, 2);
        else if (item.kind != pskEllipse)
            LineWidth(g, item.lineWidth, 6);
        if (hatched)
            g += "q\r\n";
        else if (item.filled)
            Colour(g, item.brush, " rg");
        else if (item.kind != pskEllipse)
            Colour(g, item.pen, " RG");
        if (item.kind == pskEllipse) {
            const double cx = x + w / 2, cy = y - h / 2, kx = w / 2 * Kappa, ky = h / 2 * Kappa;
            Move(g, cx, y);
            Curve(g, cx + kx, y, x + w, cy + ky, x + w, cy);
            Curve(g, x + w, cy - ky, cx + kx, y - h, cx, y - h);
            Curve(g, cx - kx, y - h, x, cy - ky, x, cy);
            Curve(g, x, cy + ky, cx - kx, y, cx, y);
        } else {
            // The radius is half the corner value, capped at half the side so opposite corners
            // never overlap.
            const double rx = std::min(item.corner / 2 * Across(), w / 2);
            const double ry = std::min(item.corner / 2 * Down(), h / 2);
            if (item.kind == pskRoundRect && rx > 0 && ry > 0)
                RoundRectPath(g, x, y - h, w, h, rx, ry);
            else
                RectPath(g, x, y - h, w, h);
        }
        if (hatched) {
            // The figure clips lines of the brush's colour, as the page's hatch.
            g += " W n\r\n";
            // The page's top-left corner in PDF points, so hatch lines are counted from the page's
            // corner.
            Hatch(g, item.hatch, item.brush, x, y - h, w, h, XOffset, page.height - YOffset + VerticalShift);
            g += "Q\r\n";
        } else {
            // s closes the path before stroking it.
            g += item.filled ? " f\r\n" : " s\r\n";
        }
        break;
    }
    case pskHorLine: lines({{x, y - h / 2, x + w, y - h / 2}}); break;
    case pskVertLine: lines({{x + w / 2, y - h, x + w / 2, y}}); break;
    case pskDiagonal:
        LineWidth(g, item.lineWidth, 6);
        Colour(g, item.pen, " RG");
        Line(g, x, y, x + w, y - h);
        g += strokeOp;
        break;
    case pskTopAndBottom: lines({{x, y, x + w, y}, {x, y - h, x + w, y - h}}); break;
    case pskLeftAndRight: lines({{x, y - h, x, y}, {x + w, y - h, x + w, y}}); break;
    }
    if (!dashes.empty())
        g += "Q\r\n";
}

void TBRPDFDocumentFilter::ImageItem(double x, double y, double width, double height, const QImage& picture,
                                     const QRectF& clip)
{
    // A picture without pixels would give "/Width 0", which no reader takes.
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        return;
    Page& page = PageInHand();
    const TBRPdfImageData data = PdfImageData(picture, ImageCompression);
    const double px = x * Across() + XOffset;
    const double top = page.height - (y * Down() + YOffset) + VerticalShift;
    const double w = width * Across(), h = height * Down();
    QByteArray& g = page.graphics;
    // An outer saved state holds the clip rectangle, its y turned onto PDF's upward axis; the
    // second Q below removes it.
    if (!clip.isEmpty()) {
        g += "q ";
        RectPath(g, clip.x() * Across() + XOffset, top + (y - clip.y() - clip.height()) * Down(), clip.width() * Across(),
                 clip.height() * Down());
        g += " W n\r\n";
    }
    // The matrix starts at the picture's lower-left corner.
    g += "q ";
    // The image fills the unit square, so the matrix scales it to w by h, rounded to whole points,
    // with its corner at (px, top - h).
    Ints(g, {w});
    g += " 0 0 ";
    Ints(g, {h, px, top - h});
    g += " cm\r\nBI\r\n/Width ";
    Int(g, data.width);
    g += "\r\n/Height ";
    Int(g, data.height);
    // An inline image: its data lies in the content stream itself, between ID and EI.
    g += "\r\n/BitsPerComponent 8\r\n/ColorSpace /DeviceRGB\r\n/Filter [" + data.filters + "]\r\nID\r\n";
    g += data.data;
    g += "\r\nEI\r\nQ\r\n";
    if (!clip.isEmpty())
        g += "Q\r\n";
}

void TBRPDFDocumentFilter::Finish()
{
    // A suppressed document is dropped without being written.
    if (Suppress) {
        TBRPAbstractExportFilter::Abort();
        return;
    }
    try {
        if (!Output())
            OpenOutput(FileName());
        // A report without pages still gets one blank page.
        if (pages_.empty())
            OpenPage();
        ClosePage();
        WriteDocument();
        CloseOutput();
    } catch (...) {
        // Nothing is left under the user's name.
        TBRPAbstractExportFilter::Abort();
        throw;
    }
    MarkFinished();
    TBRPAbstractExportFilter::Finish();
}

void TBRPDFDocumentFilter::Abort()
{
    pages_.clear();
    pageOpen_ = false;
    TBRPAbstractExportFilter::Abort();
}

void TBRPDFDocumentFilter::WriteDocument()
{
    QByteArray out;
    int64_t offset = 0;
    std::vector<int64_t> xref;
    // Writes the buffer; offset keeps the bytes already written, so position() is the byte offset
    // in the whole file.
    auto flush = [&] {
        Write(out);
        offset += out.size();
        out.clear();
    };
    auto position = [&] { return offset + out.size(); };
    // Objects are numbered in the order written, from 1 up; every number worked out in advance
    // below must follow this order.
    auto object = [&](const QByteArray& body) {
        xref.push_back(position());
        Int(out, static_cast<int64_t>(xref.size()));
        out += " 0 obj\r\n";
        out += body;
        out += "endobj\r\n";
        if (out.size() >= FlushSize)
            flush();
    };
    // Whole points for the media boxes: 595.28 gives 595.
    auto size = [](double v) {
        QByteArray s;
        Int(s, RoundInt(v));
        return s;
    };

    const int pageCount = static_cast<int>(pages_.size());
    out += "%PDF-1.3%\xC5\xAD\x6F\x81\r\n";
    // The catalog and an empty outline tree are objects 1 and 2; the page tree is object 3.
    object("<<\r\n/Type /Catalog\r\n/Pages 3 0 R\r\n/Outlines 2 0 R\r\n"
           "/ViewerPreferences << /HideToolbar false /FitWindow true >>\r\n>>\r\n");
    object("<<\r\n/Type /Outlines\r\n/Count 0\r\n>>\r\n");

    // The page tree, with the fonts every page uses: each font's objects,
    // then one object per further encoding of it.
    int fontObjects = 0;
    // Numbers: 1 catalog, 2 outlines, 3 page tree, 2i + 4 and 2i + 5 for page i and its contents,
    // then the fonts from 2 * pages + 4, then info and ProcSet. With 2 pages the fonts start at
    // object 8.
    std::vector<int> resourceObjects(static_cast<size_t>(resources_), 0);
    for (const auto& f : fonts_) {
        const int first = 2 * pageCount + 4 + fontObjects;
        resourceObjects[static_cast<size_t>(f->indices[0])] = first;
        // A font's own objects first, then one object per further encoding, as the writing loop
        // below emits them.
        fontObjects += f->font.ObjectCount();
        for (size_t e = 1; e < f->indices.size(); ++e)
            resourceObjects[static_cast<size_t>(f->indices[e])] = 2 * pageCount + 4 + fontObjects++;
    }
    // Glyph fonts follow all ordinary fonts, five objects each.
    for (const auto& g : glyphFonts_) {
        resourceObjects[static_cast<size_t>(g->index)] = 2 * pageCount + 4 + fontObjects;
        fontObjects += TBRPdfGlyphFont::ObjectCount;
    }
    QByteArray resources = "/Resources << \r\n/Font << \r\n";
    for (int index = 0; index < resources_; ++index) {
        resources += "  ";
        FontName(resources, index);
        resources += ' ';
        Int(resources, resourceObjects[static_cast<size_t>(index)]);
        resources += " 0 R \r\n";
    }
    resources += "  >>\r\n/ProcSet ";
    // ProcSet is the last object, right after the information dictionary.
    Int(resources, 2 * pageCount + 5 + fontObjects);
    resources += " 0 R\r\n>>\r\n";
    QByteArray tree = "<<\r\n/Type /Pages\r\n/Count ";
    Int(tree, pageCount);
    tree += "\r\n/Kids [";
    for (int i = 0; i < pageCount; ++i) {
        if (i > 0)
            tree += ' ';
        // Page i is object 2i + 4: with 3 pages the kids are 4, 6 and 8.
        Int(tree, 2 * i + 4);
        tree += " 0 R";
    }
    // The tree's media box is the first page's; each page also carries its own.
    tree += "]\r\n/MediaBox [0 0 " + size(pages_.front().width) + ' ' + size(pages_.front().height) + "]\r\n";
    tree += resources + ">>\r\n";
    object(tree);

    for (int i = 0; i < pageCount; ++i) {
        Page& page = pages_[static_cast<size_t>(i)];
        QByteArray dict = "<<\r\n/Type /Page\r\n/Parent 3 0 R\r\n/Contents ";
        Int(dict, 2 * i + 5);
        dict += " 0 R\r\n/MediaBox [0 0 " + size(page.width) + ' ' + size(page.height) + "]\r\n>>\r\n";
        object(dict);
        const QByteArray& first = TextFirst ? page.text : page.graphics;
        const QByteArray& second = TextFirst ? page.graphics : page.text;
        QByteArray stream = "<< /Length ";
        // The length also counts the "BT\r\n" written between or before the parts.
        Int(stream, page.text.size() + page.graphics.size() + 4);
        stream += " >>\r\nstream\r\n";
        // The text part opens with BT whichever part comes first; ClosePage has already closed it
        // with ET.
        if (TextFirst)
            stream += "BT\r\n";
        stream += first;
        if (!TextFirst)
            stream += "BT\r\n";
        stream += second;
        stream += "endstream\r\n";
        object(stream);
        // The page is written: its buffers go.
        page.text = QByteArray();
        page.graphics = QByteArray();
    }

    int number = 2 * pageCount + 4;
    for (const auto& f : fonts_) {
        const int first = number;
        // Each font gets its own first number, so the references inside its objects point at the
        // right ones.
        for (const QByteArray& body : f->font.Objects(f->indices[0], first)) {
            object(body);
            ++number;
        }
        for (size_t e = 1; e < f->indices.size(); ++e) {
            object(f->font.EncodingObject(static_cast<int>(e), f->indices[e], first));
            ++number;
        }
    }
    // number already stands past every ordinary font's objects, matching the numbers the resources
    // were given.
    for (const auto& g : glyphFonts_) {
        for (const QByteArray& body : g->font.Objects(g->index, number))
            object(body);
        number += TBRPdfGlyphFont::ObjectCount;
    }

    QByteArray info = "<<\r\n/CreationDate (";
    // Without a set creation date, the time of writing is used.
    info += PdfDate(CreationDate.isValid() ? CreationDate : QDateTime::currentDateTime());
    info += ")\r\n/Producer (BandReport PDF Export)\r\n/Subject (" + InfoString(Subject) + " )\r\n/Creator (" +
            InfoString(Creator) + ")\r\n/Title (" + InfoString(Title) + ")\r\n/Author (" + InfoString(Author) +
            ")\r\n>>\r\n";
    object(info);
    object("[/PDF /Text]\r\n");

    // Each xref entry is the object's byte offset in ten digits; entry 0 is the free head, so
    // /Size is one more than the objects.
    const int64_t xrefAt = position();
    const int objects = static_cast<int>(xref.size());
    out += "xref\r\n0 ";
    Int(out, objects + 1);
    out += "\r\n0000000000 65535 f\r\n";
    for (int64_t at : xref) {
        QByteArray digits;
        Int(digits, at);
        out += digits.rightJustified(10, '0') + " 00000 n\r\n";
    }
    out += "trailer\r\n<<\r\n/Size ";
    Int(out, objects + 1);
    out += "\r\n/Root 1 0 R\r\n/Info ";
    // The information dictionary is the last object but one.
    Int(out, objects - 1);
    out += " 0 R\r\n>>\r\nstartxref\r\n";
    Int(out, xrefAt);
    out += "\r\n%%EOF\r\n";
    flush();
}
