#pragma once
// The styled controls' drawing surface: a canvas over QPainter (image, widget
// or printer) that keeps the conventions the drawing routines are written
// for, so every routine can be read with them in mind:
//  - rectangles are TRect with Right and Bottom just outside;
//  - Rectangle, Ellipse and Polygon outline with the pen and fill with the
//    brush; with a clear pen the filled area is one pixel less on the right
//    and bottom (Polygon: the pixels whose centres lie inside);
//  - lines and polylines leave out their last point;
//  - text starts at its top-left corner (baseline = y + ascent), turned
//    counter-clockwise by the font's escapement about that point;
//  - text gets the brush colour behind it unless the brush is clear;
//  - DrawTextEx, DrawEdge, FrameRect, DrawFocusRect, letter spacing, clip
//    regions, a path of text outlines and the raster blits work as the
//    routines expect of the window system's device context.
#include "styled/types.h"

#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QPolygon>
#include <QRegion>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QPaintDevice;

// Text layout flags of DrawTextEx.
enum : unsigned {
    DT_LEFT = 0x0, DT_CENTER = 0x1, DT_RIGHT = 0x2, DT_VCENTER = 0x4, DT_BOTTOM = 0x8,
    DT_WORDBREAK = 0x10, DT_SINGLELINE = 0x20, DT_EXPANDTABS = 0x40, DT_TABSTOP = 0x80,
    DT_NOCLIP = 0x100, DT_EXTERNALLEADING = 0x200, DT_CALCRECT = 0x400, DT_NOPREFIX = 0x800,
    DT_INTERNAL = 0x1000, DT_EDITCONTROL = 0x2000, DT_PATH_ELLIPSIS = 0x4000, DT_END_ELLIPSIS = 0x8000,
    DT_MODIFYSTRING = 0x10000, DT_RTLREADING = 0x20000, DT_WORD_ELLIPSIS = 0x40000,
    DT_HIDEPREFIX = 0x100000, DT_PREFIXONLY = 0x200000,
};

// Edge parts and side flags of DrawEdge.
enum : unsigned {
    BDR_RAISEDOUTER = 0x1, BDR_SUNKENOUTER = 0x2, BDR_RAISEDINNER = 0x4, BDR_SUNKENINNER = 0x8,
    EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER, EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER,
    EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER, EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER,
    BF_LEFT = 0x1, BF_TOP = 0x2, BF_RIGHT = 0x4, BF_BOTTOM = 0x8,
    BF_TOPLEFT = BF_TOP | BF_LEFT, BF_BOTTOMRIGHT = BF_BOTTOM | BF_RIGHT, BF_RECT = 0xF,
    BF_DIAGONAL = 0x10, BF_MIDDLE = 0x800, BF_SOFT = 0x1000, BF_ADJUST = 0x2000, BF_FLAT = 0x4000,
    BF_MONO = 0x8000,
};

// Raster operations of the blits: the result from source S, destination D
// and brush P.
enum : uint32_t {
    SRCCOPY = 0x00CC0020,   // S
    SRCAND = 0x008800C6,    // S and D
    SRCPAINT = 0x00EE0086,  // S or D
    SRCINVERT = 0x00660046, // S xor D
    PATCOPY = 0x00F00021,   // P
    ROP_DSPDxax = 0x00E20746, // the brush where S is black, D where S is white
};

enum TStyPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear };
enum TStyBrushStyle { bsSolid, bsClear };

struct TStyPen {
    TColor Color = clBlack;
    int Width = 1;
    TStyPenStyle Style = psSolid;
};

// A brush with an optional pattern image (tiled from the surface's origin)
// in place of its colour.
struct TStyBrush {
    TColor Color = clWhite;
    TStyBrushStyle Style = bsSolid;
    QImage Pattern;
};

// A font as the routines hand it around: the Qt font (its pixel size is the
// character height), the text colour and the escapement in tenths of a
// degree, counter-clockwise.
struct TStyFont {
    QFont Font;
    TColor Color = clWindowText;
    int Escapement = 0;
};

// A font of `height` in the window system's sense: negative = character
// height in pixels, positive = cell height (ascent + descent), 0 = default.
QFont StyMakeFont(const QString& family, int height);

class TStyCanvas {
public:
    // Paints on `device` with a painter of its own (ended with the canvas).
    explicit TStyCanvas(QPaintDevice* device);
    // Paints with a painter the caller keeps alive and active.
    explicit TStyCanvas(QPainter& painter);
    ~TStyCanvas();
    TStyCanvas(const TStyCanvas&) = delete;
    TStyCanvas& operator=(const TStyCanvas&) = delete;

    QPainter& Painter() { return *painter_; }
    QPaintDevice* Device() const;
    // The surface's size in pixels.
    int Width() const;
    int Height() const;

    TStyPen Pen;
    TStyBrush Brush;
    TStyFont Font;
    // The colours a monochrome source takes in a blit: black bits become the
    // text colour, white bits the background colour.
    TColor TextColor = clBlack;
    TColor BkColor = clWhite;

    // Extra pixels after every character (SetTextCharacterExtra); returns the
    // previous value.
    int SetTextCharacterExtra(int extra);
    int TextCharacterExtra() const { return charExtra_; }

    // The font as Qt draws it: the character extra applied.
    QFont EffectiveFont() const;
    int TextWidth(const QString& text) const;
    // Ascent + descent of the font.
    int TextHeight(const QString& text) const;

    // Shapes
    void MoveTo(int x, int y) { pos_ = QPoint(x, y); }
    QPoint PenPos() const { return pos_; }
    // A line to (x, y) without that point; the position moves there.
    void LineTo(int x, int y);
    // Lines through the points, the last point left out.
    void Polyline(const QPolygon& points);
    void Polygon(const QPolygon& points);
    void Rectangle(int left, int top, int right, int bottom);
    void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
    void Ellipse(int left, int top, int right, int bottom);
    // The rectangle filled with the brush; corners in any order.
    void FillRect(const TRect& r);
    // A frame one pixel wide in the brush colour.
    void FrameRect(const TRect& r);
    // A dotted frame that inverts the pixels it covers: drawing it twice
    // restores the surface.
    void DrawFocusRect(const TRect& r);
    void SetPixel(int x, int y, TColor color);
    TColor Pixel(int x, int y) const; // clNone off an image surface

    // Text
    // One line at its top-left corner, turned by the font's escapement.
    void TextOut(int x, int y, const QString& text);
    // Text laid out in `rect` by DT_ flags; with DT_CALCRECT only `rect`'s
    // right and bottom edges are set to the extent. Returns the text height.
    int DrawTextEx(const QString& text, TRect& rect, unsigned flags);
    // The edges of `rect` in the system's border colours; BF_ADJUST shrinks
    // `rect` by the edge widths on the sides drawn.
    bool DrawEdge(TRect& rect, unsigned edge, unsigned flags);

    // Clip: selecting replaces the present clip, removing ends clipping.
    // Nested users keep the present clip with TStyClipScope.
    void SelectClipRect(const TRect& r);
    void SelectClipRegion(const QRegion& region);
    // Narrows the present clip (or starts one) to `r`.
    void IntersectClipRect(const TRect& r);
    void RemoveClip();
    bool HasClip() const;
    QRegion ClipRegion() const;

    // Path: between BeginPath and EndPath text adds its glyph outlines (and
    // polygons their outline) instead of drawing; StrokePath draws the
    // outline with the pen and forgets the path.
    void BeginPath();
    void EndPath();
    void StrokePath();
    bool InPath() const { return recording_; }

    // Blits. `source` is drawn at its size; a Format_Mono(LSB) source takes
    // TextColor for black and BkColor for white.
    void BitBlt(int x, int y, int w, int h, const QImage& source, int sx, int sy, uint32_t rop);
    // Stretches (nearest pixel) `sourceRect` of `source` into `dest`.
    void StretchBlt(const TRect& dest, const QImage& source, const TRect& sourceRect, uint32_t rop);
    void Draw(int x, int y, const QImage& image);
    void StretchDraw(const TRect& dest, const QImage& image);
    void CopyRect(const TRect& dest, const QImage& source, const TRect& sourceRect)
    {
        StretchBlt(dest, source, sourceRect, SRCCOPY);
    }
    // `sourceRect` of `source` into `dest` with the pixels of `color`
    // replaced by the brush colour.
    void BrushCopy(const TRect& dest, const QImage& source, const TRect& sourceRect, TColor color);

private:
    void ApplyPen(bool forShape);
    void ApplyBrush();
    // Runs `draw` with the pen and brush set on the painter, which is left as it was.
    void WithShapeTools(const std::function<void()>& draw);
    QRect ShapeRect(int left, int top, int right, int bottom) const;
    void DrawLinePixels(QPoint from, QPoint to);
    void DrawTextLine(int x, int y, const QString& text, int underlineAt);
    // Blit core: `src` (already in colour, the destination's size) by raster op.
    void RopDraw(const QRect& dest, const QImage& src, uint32_t rop);
    QImage ToColor(const QImage& source) const;

    std::unique_ptr<QPainter> own_;
    QPainter* painter_;
    int charExtra_ = 0;
    QPoint pos_;
    bool recording_ = false;
    QPainterPath path_;
};

// Keeps the canvas' clip while it lives and gives it back on every path.
class TStyClipScope {
public:
    explicit TStyClipScope(TStyCanvas& canvas);
    ~TStyClipScope();
    TStyClipScope(const TStyClipScope&) = delete;
    TStyClipScope& operator=(const TStyClipScope&) = delete;

private:
    TStyCanvas& canvas_;
    bool had_;
    QRegion region_;
};

// Keeps pen, brush, font, colours and character extra while it lives.
class TStyCanvasStateScope {
public:
    explicit TStyCanvasStateScope(TStyCanvas& canvas);
    ~TStyCanvasStateScope();
    TStyCanvasStateScope(const TStyCanvasStateScope&) = delete;
    TStyCanvasStateScope& operator=(const TStyCanvasStateScope&) = delete;

private:
    TStyCanvas& canvas_;
    TStyPen pen_;
    TStyBrush brush_;
    TStyFont font_;
    TColor text_, bk_;
    int extra_;
};
