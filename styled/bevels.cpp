// Bevel rings, shadow frames and standard borders.
#include "styled/bevels.h"

bool StyDrawBevel(TStyCanvas& canvas, TRect& rect, TStyBevelStyle style, TColor lightColor, TColor shadowColor,
                  int width)
{
    // Width 0 or below, bvNone, bvShadow and any value past bvShadow draw nothing and leave rect
    // unchanged.
    if (width <= 0 || style == bvNone || style == bvShadow || style > bvShadow)
        return false;
    // Black on both sides remains for bvNormal, the only drawable style not set below.
    TColor tl = clBlack, br = clBlack;
    if (style == bvLowered || style == bvFrameLowered) {
        tl = shadowColor;
        br = lightColor;
    } else if (style == bvRaised || style == bvFrameRaised) {
        tl = lightColor;
        br = shadowColor;
    }
    TStyCanvasStateScope keep(canvas);
    TRect& r = rect;
    // Frame styles fill whole rectangles. Pass i paints the bottom-right colour from (Left + i +
    // 1, Top + i + 1), then the top-left colour up to (Right - i - 1, Bottom - i - 1) over it.
    // With width 2 on (0,0,10,10), the last two columns and rows end in the bottom-right colour
    // and the rest in the top-left colour, except the two outer corner pixels (9,0) and (0,9),
    // which are never painted. The rect then shrinks by width + 1.
    if (style == bvFrameLowered || style == bvFrameRaised) {
        canvas.Brush = TStyBrush{};
        for (int i = 0; i < width; ++i) {
            canvas.Brush.Color = br;
            canvas.FillRect(TRect(r.Left + i + 1, r.Top + i + 1, r.Right, r.Bottom));
            canvas.Brush.Color = tl;
            canvas.FillRect(TRect(r.Left, r.Top, r.Right - i - 1, r.Bottom - i - 1));
        }
        r = r.Shrunk(width + 1);
        return true;
    }
    if (width == 1) {
        canvas.Pen = TStyPen{tl, 1, psSolid};
        // Right and Bottom are exclusive, so the last column and row drawn are Right - 1 and
        // Bottom - 1.
        canvas.Polyline(QPolygon({QPoint(r.Left, r.Bottom - 1), QPoint(r.Left, r.Top), QPoint(r.Right - 1, r.Top)}));
        canvas.Pen.Color = br;
        canvas.Polyline(QPolygon({QPoint(r.Right - 1, r.Top), QPoint(r.Right - 1, r.Bottom - 1),
                                  QPoint(r.Left, r.Bottom - 1)}));
    } else {
        // Wider rings are two filled polygons with no outline. The bottom-right band comes first
        // and the top-left band is drawn over it, so the bands meet along the diagonals at the
        // top-right and bottom-left corners. For width 3 on (0,0,20,20), the inner rectangle is
        // (3,3,17,16) with b = 19.
        canvas.Pen.Style = psClear;
        canvas.Brush = TStyBrush{br, bsSolid, {}};
        const int b = r.Bottom - 1;
        const TRect in(r.Left + width, r.Top + width, r.Right - width, b - width);
        canvas.Polygon(QPolygon({QPoint(r.Left, b + 1), QPoint(in.Left, in.Bottom), QPoint(in.Right, in.Bottom),
                                 QPoint(in.Right, in.Top), QPoint(r.Right, r.Top), QPoint(r.Right, b + 1)}));
        canvas.Brush.Color = tl;
        canvas.Polygon(QPolygon({QPoint(r.Left, b), QPoint(in.Left, in.Bottom), QPoint(in.Left, in.Top),
                                 QPoint(in.Right - 1, in.Top), QPoint(r.Right - 1, r.Top), QPoint(r.Left, r.Top)}));
    }
    r = r.Shrunk(width);
    return true;
}

bool StyDrawShadowFrame(TStyCanvas& canvas, TRect& rect, TColor frameColor, bool noCorners, int frameWidth,
                        int shadowWidth, TColor backColor, TColor shadowColor)
{
    TStyCanvasStateScope keep(canvas);
    const int s = shadowWidth;
    TRect& r = rect;
    // Shadow width 0 gives empty rectangles, so only the frames are drawn.
    canvas.Pen.Style = psClear;
    canvas.Brush = TStyBrush{shadowColor, bsSolid, {}};
    // The shadow strips start s below the top and s right of the left, which leaves offset
    // corners. For rect (0,0,50,30) with s = 4, the strips are (46,4,50,30) and (4,26,50,30), and
    // the corners filled below are (46,0,50,4) and (0,26,4,30).
    canvas.FillRect(TRect(r.Right - s, r.Top + s, r.Right, r.Bottom));
    canvas.FillRect(TRect(r.Left + s, r.Bottom - s, r.Right, r.Bottom));
    if (!noCorners) {
        canvas.Brush.Color = backColor;
        canvas.FillRect(TRect(r.Right - s, r.Top, r.Right, r.Top + s));
        canvas.FillRect(TRect(r.Left, r.Bottom - s, r.Left + s, r.Bottom));
    }
    // The frames go inside the part left of the shadow, (0,0,46,26) in that example, each one
    // pixel further in.
    r = TRect(r.Left, r.Top, r.Right - s, r.Bottom - s);
    canvas.Brush.Color = frameColor;
    for (int i = 0; i < frameWidth; ++i) {
        canvas.FrameRect(r);
        r = r.Shrunk(1);
    }
    return true;
}

int StyBorderWidth(TStyBorderStyle style)
{
    switch (style) {
    case lsNone:
        return 0;
    case lsSingle:
    case lsSingleRaised:
    case lsSingleLowered:
        return 1;
    // Every style not listed, including any value past the enum, counts as 2.
    default:
        return 2;
    }
}

bool StyDrawStdBorder(TStyCanvas& canvas, TRect& rect, TStyBorderStyle style, unsigned sideFlags)
{
    // f adds BF_SOFT to the edges of the plain raised and lowered styles; g is the same set
    // without it.
    const unsigned f = sideFlags | BF_SOFT | BF_ADJUST | BF_RECT;
    const unsigned g = sideFlags | BF_ADJUST | BF_RECT;
    auto edge = [&](unsigned e, unsigned flags) { canvas.DrawEdge(rect, e, flags); };
    switch (style) {
    case lsSingle:
        // The second edge carries neither the side flags nor BF_ADJUST, so only the first edge
        // moves rect.
        edge(BDR_SUNKENOUTER, sideFlags | BF_SOFT | BF_ADJUST | BF_TOPLEFT);
        edge(BDR_RAISEDOUTER, BF_BOTTOMRIGHT);
        break;
    case lsLowered:
        edge(EDGE_SUNKEN, f);
        break;
    case lsRaised:
        edge(EDGE_RAISED, f);
        break;
    case lsRaisedspb:
    case lsRaisedExt:
        edge(BDR_RAISEDOUTER, f);
        // The inner raised edge covers only the bottom right. lsRaisedExt then moves the top-left
        // in by one more pixel by hand.
        edge(BDR_RAISEDINNER, BF_ADJUST | BF_BOTTOMRIGHT);
        if (style == lsRaisedExt) {
            ++rect.Left;
            ++rect.Top;
        }
        break;
    case lsLoweredspb:
    case lsLoweredExt:
        // Only the plain style passes the side flags on to its inner edge.
        edge(BDR_SUNKENOUTER, g);
        edge(BDR_SUNKENINNER, (style == lsLoweredspb ? sideFlags : 0) | BF_ADJUST | BF_TOPLEFT);
        // The Ext variant trims one more pixel from the right and bottom by hand.
        if (style == lsLoweredExt) {
            --rect.Right;
            --rect.Bottom;
        }
        break;
    case lsFrameInset:
        edge(EDGE_ETCHED, g);
        break;
    case lsFrameOffset:
        edge(BDR_RAISEDINNER, g);
        edge(BDR_SUNKENOUTER, g);
        break;
    case lsWindowBorder:
        // The outer raised edge is drawn at the bottom right only. Left and top are then moved in
        // by one pixel before the inner ring is drawn on all sides.
        edge(BDR_RAISEDOUTER, sideFlags | BF_ADJUST | BF_BOTTOMRIGHT);
        ++rect.Left;
        ++rect.Top;
        edge(BDR_RAISEDINNER, g);
        break;
    case lsSingleRaised:
        edge(BDR_RAISEDINNER, g);
        break;
    case lsSingleLowered:
        edge(BDR_SUNKENOUTER, g);
        break;
    case lsDoubleRaised:
        // The same edge twice; each carries BF_ADJUST, so the second asks to be drawn on the rect
        // the first one left.
        edge(BDR_RAISEDINNER, g);
        edge(BDR_RAISEDINNER, g);
        break;
    case lsDoubleLowered:
        edge(BDR_SUNKENOUTER, g);
        edge(BDR_SUNKENOUTER, g);
        break;
    default:
        // lsNone and unknown styles draw nothing and still return true.
        break;
    }
    return true;
}
