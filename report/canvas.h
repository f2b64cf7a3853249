#pragma once
// The report engine's drawing layer. Everything the engine draws goes through
// TBRCanvas: TBRPainterCanvas draws with QPainter (printer, image, widget),
// TBRRecordCanvas writes a page record (TBRMetafile) that is later replayed
// through a painter canvas, so the drawing conventions live in one place:
//  - right and bottom edges of rectangles are exclusive;
//  - top-aligned text is drawn at baseline = y + ascent;
//  - pen width 0 is one device pixel whatever the scale.
//
// Page record layout (little-endian):
//   header, 28 bytes: "BRPG", u32 total length (header included), u16 version,
//   u16 header size, i32 width, i32 height (device pixels), i32 dpi x, i32 dpi y;
//   then records: u16 type, u16 zero, u32 record size (these 8 bytes included),
//   payload. Readers skip record types they do not know.
// Version 2 adds pen and brush styles (inside frame, hatches) to the same
// records; version 1 pages hold only the styles up to Clear and read alike.
#include "report/byte_stream.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QBrush;
class QFont;
class QPainter;
class QPaintDevice;

// The values are stored in page records: new styles go at the end.
enum class TBRPenStyle : uint8_t { Solid, Dash, Dot, DashDot, DashDotDot, Clear, InsideFrame };
// Hatches are lines of the brush colour on a transparent background.
enum class TBRBrushStyle : uint8_t { Solid, Clear, Horizontal, Vertical, FDiagonal, BDiagonal, Cross, DiagCross };
// The class library's names of the styles ("psSolid", "bsHorizontal", ...),
// as layouts and traces write them.
const char* BRPenStyleName(TBRPenStyle s);
const char* BRBrushStyleName(TBRBrushStyle s);

enum TBRBkMode : uint8_t { bkTransparent = 1, bkOpaque = 2 };
// Text alignment flags: one horizontal and one vertical value or'ed together.
enum TBRTextAlign : uint16_t {
    taLeft = 0, taRight = 2, taCenter = 6,
    taTop = 0, taBottom = 8, taBaseline = 24,
    // The text reads right to left: neutral characters and the order of its
    // runs follow the right-to-left paragraph direction.
    taRtlReading = 256,
};
inline constexpr uint16_t taHorzMask = 6;
inline constexpr uint16_t taVertMask = 24;

enum TBRFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

struct TBRFontSpec {
    QString name = QStringLiteral("Arial");
    int height = 13;    // character height in device pixels
    uint8_t style = 0;  // TBRFontStyle bits
    bool operator==(const TBRFontSpec&) const = default;
};

struct TBRPenSpec {
    QRgb color = 0xFF000000;
    int width = 1;      // 0 = one device pixel at any scale
    TBRPenStyle style = TBRPenStyle::Solid; // InsideFrame draws as Solid
    bool operator==(const TBRPenSpec&) const = default;
};

struct TBRBrushSpec {
    QRgb color = 0xFFFFFFFF;
    TBRBrushStyle style = TBRBrushStyle::Solid;
    bool operator==(const TBRBrushSpec&) const = default;
};

struct TBRCanvasState {
    TBRFontSpec font;
    TBRPenSpec pen;
    TBRBrushSpec brush;
    QRgb textColor = 0xFF000000;
    TBRBkMode bkMode = bkTransparent;
    QRgb bkColor = 0xFFFFFFFF;
    uint16_t textAlign = taLeft | taTop;
};

// PNG bytes of the pictures one job records, keyed by QImage::cacheKey, so a
// picture drawn on many pages is encoded once. Holds at most `budget` bytes;
// the oldest entries go first.
class TBRImageCache {
public:
    explicit TBRImageCache(int64_t budget = int64_t(32) << 20) : budget_(budget) {}
    QByteArray Png(const QImage& image);
    void Clear();
    // Pictures encoded since the cache was made or cleared.
    int Encodings() const { return encodings_; }

private:
    int64_t budget_;
    int64_t bytes_ = 0;
    int encodings_ = 0;
    std::vector<std::pair<qint64, QByteArray>> entries_; // oldest first
};

// Device resolution used for pages kept in the page store. Read from the
// screen at the first call on the UI thread and kept; a call on another thread
// before that gets 96.
int ScreenPixelsPerInch();

class TBRCanvas {
public:
    virtual ~TBRCanvas() = default;

    const TBRCanvasState& State() const { return state_; }
    virtual void SetFont(const TBRFontSpec& f) { state_.font = f; }
    virtual void SetPen(const TBRPenSpec& p) { state_.pen = p; }
    virtual void SetBrush(const TBRBrushSpec& b) { state_.brush = b; }
    virtual void SetTextColor(QRgb c) { state_.textColor = c; }
    virtual void SetBkMode(TBRBkMode mode, QRgb color) { state_.bkMode = mode; state_.bkColor = color; }
    virtual void SetTextAlign(uint16_t align) { state_.textAlign = align; }

    virtual void TextOut(int x, int y, const QString& text) = 0;
    // Text clipped to `clip` (right and bottom exclusive).
    virtual void TextRect(const QRect& clip, int x, int y, const QString& text) = 0;
    virtual void Rectangle(int left, int top, int right, int bottom) = 0;
    virtual void Ellipse(int left, int top, int right, int bottom) = 0;
    // Corner ellipse of width w and height h.
    virtual void RoundRect(int left, int top, int right, int bottom, int w, int h) = 0;
    virtual void MoveTo(int x, int y) = 0;
    virtual void LineTo(int x, int y) = 0;
    // Fills with the brush, no outline.
    virtual void FillRect(int left, int top, int right, int bottom) = 0;
    virtual void StretchDraw(const QRect& dest, const QImage& image) = 0;
    virtual void IntersectClipRect(int left, int top, int right, int bottom) = 0;
    virtual void ResetClip() = 0;

    // Device size and resolution of the page.
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual int DpiX() const = 0;
    virtual int DpiY() const = 0;

    // Extent of `text` in the current font, device pixels.
    int TextWidth(const QString& text) const;
    int TextHeight(const QString& text) const;

protected:
    TBRCanvasState state_;
};

// Draws with a QPainter the caller keeps alive.
class TBRPainterCanvas : public TBRCanvas {
public:
    explicit TBRPainterCanvas(QPainter& painter);
    TBRPainterCanvas(QPainter& painter, int width, int height, int dpiX, int dpiY);

    void TextOut(int x, int y, const QString& text) override;
    void TextRect(const QRect& clip, int x, int y, const QString& text) override;
    void Rectangle(int left, int top, int right, int bottom) override;
    void Ellipse(int left, int top, int right, int bottom) override;
    void RoundRect(int left, int top, int right, int bottom, int w, int h) override;
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void FillRect(int left, int top, int right, int bottom) override;
    void StretchDraw(const QRect& dest, const QImage& image) override;
    void IntersectClipRect(int left, int top, int right, int bottom) override;
    void ResetClip() override;
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    int DpiX() const override { return dpiX_; }
    int DpiY() const override { return dpiY_; }

    QPainter& Painter() { return painter_; }
    // Makes ResetClip return to the painter's present clip instead of none.
    void KeepBaseClip();

private:
    void ApplyShapeTools();
    // The brush in hand; a hatch keeps its size on the page at any scale.
    QBrush PageBrush() const;
    QRect ShapeRect(int left, int top, int right, int bottom) const;

    QPainter& painter_;
    int width_, height_, dpiX_, dpiY_;
    QPoint pos_;
    bool hasBaseClip_ = false;
    QRegion baseClip_;
};

enum TBRRecordType : uint16_t {
    rtFont = 1, rtPen, rtBrush, rtTextColor, rtBkMode, rtTextAlign,
    rtTextOut, rtTextRect, rtRectangle, rtEllipse, rtRoundRect,
    rtMoveTo, rtLineTo, rtFillRect, rtStretchImage, rtIntersectClip, rtResetClip,
};

// One page as a display list.
class TBRMetafile {
public:
    static constexpr int HeaderSize = 28;
    static constexpr uint16_t Version = 2;

    TBRMetafile(int width, int height, int dpiX, int dpiY);

    // Length stated by a page record header, or -1 when the bytes are not a
    // page record of ours. `header` must hold HeaderSize bytes.
    static int64_t StatedLength(const char* header);
    // Checks the header and every record's size; raises EBRError otherwise.
    static std::unique_ptr<TBRMetafile> FromBytes(QByteArray bytes);
    // Reads one page record from the stream: the header, then the stated length.
    static std::unique_ptr<TBRMetafile> LoadFromStream(TBRByteStream& stream, int64_t maxLength);

    int Width() const { return width_; }
    int Height() const { return height_; }
    int DpiX() const { return dpiX_; }
    int DpiY() const { return dpiY_; }
    const QByteArray& Bytes() const { return data_; }
    int64_t Size() const { return data_.size(); }
    void SaveToStream(TBRByteStream& stream) const { stream.WriteBuffer(data_.constData(), data_.size()); }

    // Every record once, in order; the callback gets type and payload.
    void ForEachRecord(const std::function<void(uint16_t type, const char* payload, int size)>& f) const;
    // Sends every record to `canvas` at the page's own scale.
    void PlayOn(TBRCanvas& canvas) const;
    // Draws the page stretched into `dest` (right and bottom exclusive).
    void Draw(QPainter& painter, const QRect& dest) const;
    // The page on white paper at `dpi` pixels per inch (its own when 0).
    QImage Picture(int dpi = 0) const;
    // The strings of the text records, in drawing order.
    QStringList Texts() const;
    // The string of a text record (rtTextOut, rtTextRect); false for other
    // records and for a record too short for its string.
    static bool RecordText(uint16_t type, const char* payload, int size, QString& text);
    int RecordCount() const;

    // Used by the recording canvas.
    void AppendRecord(uint16_t type, QByteArrayView payload);

private:
    QByteArray data_;
    int width_, height_, dpiX_, dpiY_;
};

// Records into a metafile that outlives it. Pictures are encoded through
// `images` when given (a job's pages share one), else each time.
class TBRRecordCanvas : public TBRCanvas {
public:
    explicit TBRRecordCanvas(TBRMetafile& target, TBRImageCache* images = nullptr) : mf_(target), images_(images) {}

    void SetFont(const TBRFontSpec& f) override;
    void SetPen(const TBRPenSpec& p) override;
    void SetBrush(const TBRBrushSpec& b) override;
    void SetTextColor(QRgb c) override;
    void SetBkMode(TBRBkMode mode, QRgb color) override;
    void SetTextAlign(uint16_t align) override;

    void TextOut(int x, int y, const QString& text) override;
    void TextRect(const QRect& clip, int x, int y, const QString& text) override;
    void Rectangle(int left, int top, int right, int bottom) override;
    void Ellipse(int left, int top, int right, int bottom) override;
    void RoundRect(int left, int top, int right, int bottom, int w, int h) override;
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void FillRect(int left, int top, int right, int bottom) override;
    void StretchDraw(const QRect& dest, const QImage& image) override;
    void IntersectClipRect(int left, int top, int right, int bottom) override;
    void ResetClip() override;
    int Width() const override { return mf_.Width(); }
    int Height() const override { return mf_.Height(); }
    int DpiX() const override { return mf_.DpiX(); }
    int DpiY() const override { return mf_.DpiY(); }

private:
    void Ints(uint16_t type, std::initializer_list<int32_t> v);
    TBRMetafile& mf_;
    TBRImageCache* images_;
};

// The QFont a canvas draws `spec` with (for measuring text the same way).
QFont BRQFont(const TBRFontSpec& spec);
