#pragma once
// The colour arithmetic of gradients: colour ramps, blending two colours and
// a logical palette of a colour table. Pure functions; painting is elsewhere.
#include "styled/types.h"

#include <QList>
#include <QRgb>
#include <memory>

// A logical palette: one entry per colour in table order, each marked "do
// not collapse" (flag 4).
struct TStyPalette {
    static constexpr uint16_t Version = 0x300;
    static constexpr uint8_t NoCollapse = 4;
    struct Entry {
        uint8_t Red = 0, Green = 0, Blue = 0, Flags = NoCollapse;
    };
    QList<Entry> Entries;
    // The entries as a Qt colour table (for indexed images).
    QList<QRgb> ColorTable() const;
};

// Appends a ramp of `count` colours from `startColor` to `endColor` (system
// colours allowed) to `table`. A new table (`newTable`) is emptied first and
// gets all `count` colours; a continued one omits the first, which equals the
// previous segment's last. Nothing for a missing table or a count of 0.
void StyGradientColors(TColor startColor, TColor endColor, int count, bool newTable, QList<TColor>* table);

// Per channel color1 + (color2 - color1) * step / steps, rounded halves to
// even, on the raw values (system colours are not translated). `color1` for
// steps <= 0.
TColor StyBlendColor(TColor color1, TColor color2, int step, int steps);

// The palette of `table`'s colours; none for an empty or missing table.
std::unique_ptr<TStyPalette> StyGradientPalette(const QList<TColor>* table);
