#pragma once
// The styled controls' shared value types: colours in the 0x00BBGGRR layout
// with the system colours as 0xFF0000nn, rectangles with exclusive right and
// bottom edges, the change event, and the enumerations several units share.
#include <QColor>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <cstdint>
#include <functional>

// A colour: 0x00BBGGRR, or a system colour 0xFF0000nn (nn = the system
// colour index), or one of the special values below.
using TColor = uint32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
// "No colour": a pattern or cache that was made for no colour yet.
constexpr TColor clNone = 0x1FFFFFFF;

// System colours by their index.
constexpr TColor StySystemColor(unsigned index) { return 0xFF000000u | (index & 0xFFu); }
constexpr TColor clScrollBar = StySystemColor(0);
constexpr TColor clBackground = StySystemColor(1);
constexpr TColor clActiveCaption = StySystemColor(2);
constexpr TColor clInactiveCaption = StySystemColor(3);
constexpr TColor clMenu = StySystemColor(4);
constexpr TColor clWindow = StySystemColor(5);
constexpr TColor clWindowFrame = StySystemColor(6);
constexpr TColor clMenuText = StySystemColor(7);
constexpr TColor clWindowText = StySystemColor(8);
constexpr TColor clCaptionText = StySystemColor(9);
constexpr TColor clActiveBorder = StySystemColor(10);
constexpr TColor clInactiveBorder = StySystemColor(11);
constexpr TColor clAppWorkSpace = StySystemColor(12);
constexpr TColor clHighlight = StySystemColor(13);
constexpr TColor clHighlightText = StySystemColor(14);
constexpr TColor clBtnFace = StySystemColor(15);
constexpr TColor clBtnShadow = StySystemColor(16);
constexpr TColor clGrayText = StySystemColor(17);
constexpr TColor clBtnText = StySystemColor(18);
constexpr TColor clInactiveCaptionText = StySystemColor(19);
constexpr TColor clBtnHighlight = StySystemColor(20);
constexpr TColor cl3DDkShadow = StySystemColor(21);
constexpr TColor cl3DLight = StySystemColor(22);
constexpr TColor clInfoText = StySystemColor(23);
constexpr TColor clInfoBk = StySystemColor(24);
constexpr TColor clHotLight = StySystemColor(26);
constexpr TColor clGradientActiveCaption = StySystemColor(27);
constexpr TColor clGradientInactiveCaption = StySystemColor(28);
constexpr TColor clMenuHighlight = StySystemColor(29);
constexpr TColor clMenuBar = StySystemColor(30);

constexpr bool StyIsSystemColor(TColor c) { return (c & 0xFF000000u) == 0xFF000000u; }
constexpr TColor StyRGB(int r, int g, int b)
{
    return static_cast<TColor>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int StyRValue(TColor c) { return static_cast<int>(c & 0xFF); }
constexpr int StyGValue(TColor c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int StyBValue(TColor c) { return static_cast<int>((c >> 16) & 0xFF); }

// The RGB value of a colour: system colours are looked up in the
// application's palette (fixed classic values where it has no role, or
// without an application); every other value comes back unchanged.
TColor Graphics_ColorToRGB(TColor c);
// Conversions to and from Qt's colour; system colours are translated first.
QColor StyToQColor(TColor c);
TColor StyFromQColor(const QColor& c);
// The opaque pixel value of a colour.
inline QRgb StyToQRgb(TColor c) { return StyToQColor(c).rgb(); }

// A rectangle as the drawing routines measure it: Right and Bottom lie just
// outside (a 10 x 5 rectangle at the origin is 0, 0, 10, 5), unlike QRect.
struct TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;

    constexpr TRect() = default;
    constexpr TRect(int l, int t, int r, int b) : Left(l), Top(t), Right(r), Bottom(b) {}
    constexpr int Width() const { return Right - Left; }
    constexpr int Height() const { return Bottom - Top; }
    constexpr bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    QRect ToQRect() const { return QRect(Left, Top, Right - Left, Bottom - Top); }
    static TRect FromQRect(const QRect& r) { return TRect(r.x(), r.y(), r.x() + r.width(), r.y() + r.height()); }
    constexpr TRect Translated(int dx, int dy) const { return TRect(Left + dx, Top + dy, Right + dx, Bottom + dy); }
    // Every side moved inwards by `by` (outwards for a negative `by`).
    constexpr TRect Shrunk(int by) const { return TRect(Left + by, Top + by, Right - by, Bottom - by); }
    constexpr bool operator==(const TRect&) const = default;
};

// The change event of setting objects and components: called with the
// object that changed.
using TNotifyEvent = std::function<void(QObject* sender)>;

// Nine text positions inside a rectangle.
enum TStyAlignment {
    agTopLeft, agTopCenter, agTopRight, agCenterLeft, agCenter, agCenterRight,
    agBottomLeft, agBottomCenter, agBottomRight
};

// Where a button puts its text relative to its glyph.
enum TStyTextArrange { taLeft, taLeftTop, taRight, taRightTop, taTop, taTopLeft, taBottom, taBottomLeft };

// The drop-down arrow of a button and its size (2..10).
enum TStyArrowPosition { apRightText, apLeftText, apRightGlyph, apLeftGlyph };
using TStyDDArrowSize = int;
constexpr TStyDDArrowSize StyMinArrowSize = 2;
constexpr TStyDDArrowSize StyMaxArrowSize = 10;

// How a disabled text is drawn.
enum TStyDisabledStyle { dsAuto, dsStandard, ds3d, dsNone };

// The 3D look of a text.
enum TStyThreeDStyle {
    tdNone, tdSunken, tdRaised, tdSunkenShadow, tdRaisedShadow, tdPColorSunken, tdPColorRaised,
    tdShadow, tdOutline, tdExtrude, tdExtrudeEnh
};
enum TStyThreeDOrientation { toBottomLeft, toBottomRight, toTopLeft, toTopRight };

// Text rotation in degrees, 0..359 once stored (360 is stored as 0).
using TStyAngle = uint16_t;

// Gradients: the number of colours (2..236) and the shape.
using TStyColorCount = int;
constexpr TStyColorCount StyMinColorCount = 2;
constexpr TStyColorCount StyMaxColorCount = 236;
enum TStyGradientStyle {
    gstHorizontal, gstVertical, gstSquare, gstElliptic, gstTopLeft, gstTopRight, gstBottomLeft,
    gstBottomRight, gstTopLeftDiagonal, gstTopRightDiagonal
};

// Timer periods in milliseconds.
using TStyTimerInterval = uint16_t;

// Folders a path may start from: the user's configuration folder, the system
// library folder, the program's folder, or none (the name as given).
enum TStyPathPrefix { ppWindows, ppSystem, ppProgram, ppFixed };

// Settings store configuration.
enum TStyRegRootKey { rpClassesRoot, rpCurrentUser, rpLocalMachine, rpUsers, rpCurrentConfig, rpDynData };
enum TStyIniTarget { itIniFile, itRegistry, itAuto };
enum TStyIniCryptMode { icmKey, icmTextKey, icmCustom };

// Border hit-test codes of sizable controls.
enum TStyHitTest {
    htNowhere = 0, htLeft = 10, htRight = 11, htTop = 12, htTopLeft = 13, htTopRight = 14,
    htBottom = 15, htBottomLeft = 16, htBottomRight = 17
};
