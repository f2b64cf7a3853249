#pragma once
// TBRPDFDocumentFilter: the export filter that writes a report as a PDF 1.3
// file. Every text and graphic item becomes content operators at once, kept
// per page (one buffer for texts, one for graphics); Finish writes the whole
// document: catalog, outlines, page tree, pages, fonts (pdf_fonts.h),
// information dictionary, procedure set, cross-reference table, trailer.
//
// Object numbers: 1 catalog, 2 outlines, 3 page tree, page i (from 0) is
// 2i+4 with its contents 2i+5, the fonts follow from 2 x pages + 4 (1, 2 or 4
// objects each), then the information dictionary and the procedure set.
//
// Positions follow the preview: texts and items are placed where the page
// store draws them (device units of the job's printer), a text's baseline is
// its top plus the font's ascent. Numbers never depend on a locale.
#include "report/export_filter.h"
#include "report/pdf_encoders.h"
#include "report/pdf_fonts.h"
#include "report/pdf_glyph_fonts.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QRectF>
#include <QString>
#include <memory>
#include <vector>

class QFontMetrics;
class TBRCustomDBImage;

// The figures a graphic item can draw; device units, top-left corner.
enum TBRPdfShapeKind : uint8_t {
    pskRectangle = 0,
    pskEllipse = 1,
    pskHorLine = 2,      // through the middle
    pskVertLine = 3,     // through the middle
    pskDiagonal = 4,     // top left to bottom right
    pskTopAndBottom = 5,
    pskLeftAndRight = 6,
    pskRoundRect = 7,    // corners of `corner` device units (width and height of the corner ellipse)
};

struct TBRPdfShapeItem {
    TBRPdfShapeKind kind = pskRectangle;
    double x = 0, y = 0, width = 0, height = 0; // device units
    double lineWidth = 1;                      // points; 0 is the thinnest line
    TBRPenStyle style = TBRPenStyle::Solid;    // dashes of an outline, as the page draws them
    QRgb pen = 0xFF000000, brush = 0xFFFFFFFF;
    bool filled = false; // filled with the brush, else outlined with the pen
    TBRBrushStyle hatch = TBRBrushStyle::Solid; // a hatched fill draws lines of the brush's colour
    double corner = 0;
};

class TBRPDFDocumentFilter : public TBRPAbstractExportFilter {
public:
    // An empty name writes to memory (Buffer()).
    explicit TBRPDFDocumentFilter(const QString& fileName = QString());
    ~TBRPDFDocumentFilter() override;

    QString Description() const override;
    QString FileExtension() const override { return QStringLiteral("PDF"); }
    QString FilterName() const override;
    bool IsPDFFilter() const override { return true; }

    // Opens the output: a file that appears only when Finish succeeds.
    void Start(int pageWidth, int pageLength, const TBRFont& font) override;
    // The first call opens page 1, every later one closes the page in hand
    // and opens the next.
    void NewPage() override;
    void TextOut(double x, double y, const TBRFont& font, TBRColor background, TAlignment alignment,
                 const QString& text, bool rightToLeft) override;
    // Shapes, rules and figures (also the backgrounds and frame lines the
    // report hands over) and the pictures of picture controls, placed as on
    // the page; other controls draw nothing.
    void GraphicItem(double x, double y, TBRPrintable* control) override;
    // Writes the document (always with at least one page) and puts the file
    // in place. Raises EBRError on a write error; the file is then not made.
    void Finish() override;
    void Abort() override;

    // One figure, filled or outlined (lines are never filled).
    void ShapeItem(const TBRPdfShapeItem& item);
    // A picture stretched into the rectangle (device units), cut at `clip`
    // when that is not empty; an empty picture draws nothing.
    void ImageItem(double x, double y, double width, double height, const QImage& picture, const QRectF& clip = QRectF());

    void SetDocumentInfo(const QString& creator, const QString& author, const QString& title, const QString& subject);
    QString Creator, Author, Title, Subject;
    // Written as the information dictionary's CreationDate; the time of
    // Finish when not set.
    QDateTime CreationDate;

    TBRPdfFontHandling FontHandling = pfhNameTrueType;
    bool ImageCompression = true;
    // Added to every position, points.
    int XOffset = 0, YOffset = 0;
    // Moves everything up the page, points.
    int VerticalShift = 0;
    // Texts before graphics in the content streams (graphics would cover them).
    bool TextFirst = false;
    // Finish writes nothing (and makes no file).
    bool Suppress = false;
    // Kept for layouts that set them; the document does not use them.
    TBRColor BackgroundColor = clWhite;
    int Reserved = 2500;

    // Font name (with ",Bold"/",Italic") -> 256 widths, and -> /Differences
    // text, for TrueType fonts (pdf_fonts.h).
    TDictionary& CustomWidths() { return customWidths_; }
    TDictionary& CustomEncodings() { return customEncodings_; }

    int PageCount() const { return static_cast<int>(pages_.size()); }

private:
    struct Page {
        double width = 0, height = 0; // points
        QByteArray text, graphics;
    };
    struct UsedFont {
        TBRPdfFont font;
        // The font resource of each of its encodings (/F00 ...); the first
        // is the font's own.
        std::vector<int> indices;
    };

    void OpenPage();
    void ClosePage();
    Page& PageInHand();
    // Points per device unit across and down.
    double Across() const { return ptPerDevX_; }
    double Down() const { return ptPerDevY_; }
    // A face the page drew glyphs from, written as a Type0 font.
    struct GlyphFontUse {
        TBRPdfGlyphFont font;
        int index; // its resource /Fnn
    };

    // The report font as the file's font tables know it.
    TBRPdfFontSpec PdfSpec(const TBRFont& font) const;
    UsedFont& FontFor(const TBRFont& font);
    // Null for a face that cannot be embedded (remembered as such).
    GlyphFontUse* GlyphFontFor(const QRawFont& face, const TBRFont& font);
    // A line with a tab, a soft hyphen or characters from another face than
    // the font's own, glyph by glyph as the page lays it out.
    void LaidOutText(double x, double y, const TBRFont& font, TAlignment alignment, const QString& text,
                     bool rightToLeft);
    // Underline and strike-out of a text from px (points) `width` points long.
    void Decorate(QByteArray& t, UsedFont& used, const TBRFont& font, double px, double py, double width,
                  double size);
    int ResourceIndex(UsedFont& used, int encoding);
    void PictureItem(TBRCustomDBImage& control);
    void WriteDocument();

    double paperWidth_ = 595, paperHeight_ = 840; // points, from Start
    std::vector<Page> pages_;
    bool pageOpen_ = false;
    bool firstPage_ = true;
    double devPerTenthMmX_ = 0, devPerTenthMmY_ = 0;
    double ptPerDevX_ = 0, ptPerDevY_ = 0;
    QString defaultFontName_ = QStringLiteral("Arial");
    std::vector<std::unique_ptr<UsedFont>> fonts_;
    int resources_ = 0; // font resources given out
    QHash<QString, UsedFont*> fontIndex_;
    std::vector<std::unique_ptr<GlyphFontUse>> glyphFonts_;
    QHash<QString, GlyphFontUse*> glyphFontIndex_;
    TDictionary customWidths_, customEncodings_;
    // Ascent and text widths as the page store's canvas measures them.
    const QFontMetrics& Metrics(const TBRFontSpec& spec);
    QHash<QString, std::shared_ptr<QFontMetrics>> metrics_;
};
