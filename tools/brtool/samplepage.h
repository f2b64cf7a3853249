/*
 * Draws one sample results page onto a canvas: a bold header, a table of rows with four text
 * columns and some rectangle outlines, and a centred page footer. Every coordinate is a layout
 * value that the printer's XPos, YPos and YSize convert, and the second overload draws on the
 * printer's own canvas.
 */
#pragma once
// A report-like page for the tool and the benchmark: a header line, rows of
// texts in a table grid and a footer. Positions in 0.1 mm through the printer.
#include "report/printer.h"

#include <QString>

namespace brsample {

// Draws on `c` with the printer's conversions.
inline void DrawPage(TBRCanvas& c, const TBRPrinter& p, int page, int pages, int texts = 40, int rects = 12)
{
    TBRFontSpec head;
    head.height = p.YSize(50);
    head.style = fsBold;
    c.SetFont(head);
    c.SetTextColor(0xFF000000);
    c.SetTextAlign(taLeft | taTop);
    c.TextOut(p.XPos(150), p.YPos(100), QStringLiteral("Ergebnisliste Quorvelstange"));
    TBRFontSpec body;
    body.height = p.YSize(35);
    c.SetFont(body);
    // Four texts make one row, with at least one row: the default 40 gives 10 rows, and 3 gives
    // one row with three columns. Any remainder beyond a multiple of four is dropped once the
    // count reaches 4 or more, so 10 gives 2 rows and only 8 texts.
    const int rows = std::max(1, texts / 4);
    // The table fills 2400 layout units from y = 200, so 10 rows are 240 units high each.
    const int rowH = std::max(1, 2400 / rows);
    TBRPenSpec pen;
    pen.width = 0;
    c.SetPen(pen);
    TBRBrushSpec clear;
    clear.style = TBRBrushStyle::Clear;
    c.SetBrush(clear);
    int drawn = 0, boxes = 0;
    for (int r = 0; r < rows; ++r) {
        int y = 200 + r * rowH;
        const QString cols[4] = {QStringLiteral("Sportler %1").arg(page * 1000 + r),
                                 QStringLiteral("%1.%2.2026").arg(1 + r % 28).arg(1 + page % 12),
                                 QStringLiteral("%1,%2 s").arg(3 + r % 7).arg(100 + (r * 37 + page) % 900),
                                 QStringLiteral("%1 km/h").arg(20 + (r * 13 + page) % 15)};
        // The drawn counter runs across all rows, so the text budget can run out partway through a
        // row.
        for (int k = 0; k < 4 && drawn < texts; ++k, ++drawn) {
            // Columns 0 and 1 are left-aligned at x = 160 and 610, while columns 2 and 3 are
            // right-aligned at x = 1300 and 1750.
            c.SetTextAlign(k >= 2 ? (taRight | taTop) : (taLeft | taTop));
            c.TextOut(p.XPos(k >= 2 ? 400 + k * 450 : 160 + k * 450), p.YPos(y + 10), cols[k]);
        }
        // The box budget grows with each row as rects*(r+1)/rows, which spreads the boxes over the
        // table: with 12 rects and 10 rows the limits are 1, 2, 3, 4, 6 … 12, so each row gets one
        // or two boxes.
        for (int k = 0; k < 4 && boxes < rects * (r + 1) / rows; ++k, ++boxes)
            c.Rectangle(p.XPos(150 + k * 450), p.YPos(y), p.XPos(600 + k * 450), p.YPos(y + rowH));
    }
    c.SetTextAlign(taCenter | taTop);
    c.SetFont(body);
    c.TextOut(p.XPos(1050), p.YPos(2800), QStringLiteral("Seite %1 von %2").arg(page).arg(pages));
}

inline void DrawPage(TBRPrinter& p, int page, int pages, int texts = 40, int rects = 12)
{
    DrawPage(*p.Canvas(), p, page, pages, texts, rects);
}

} // namespace brsample
