// Colour ramps, blends and palettes of the gradients.
#include "styled/gradient_colors.h"

#include "platform/round.h"

QList<QRgb> TStyPalette::ColorTable() const
{
    QList<QRgb> out;
    // Each entry's flag is dropped; qRgb makes each colour opaque.
    out.reserve(Entries.size());
    for (const Entry& e : Entries)
        out.append(qRgb(e.Red, e.Green, e.Blue));
    return out;
}

void StyGradientColors(TColor startColor, TColor endColor, int count, bool newTable, QList<TColor>* table)
{
    if (!table || count <= 0)
        return;
    if (newTable)
        table->clear();
    // System colours are translated to RGB first, so their channels can be subtracted.
    const TColor s = Graphics_ColorToRGB(startColor);
    const TColor e = Graphics_ColorToRGB(endColor);
    const int dr = StyRValue(e) - StyRValue(s);
    const int dg = StyGValue(e) - StyGValue(s);
    const int db = StyBValue(e) - StyBValue(s);
    // A ramp of one colour is its start colour (no division by zero steps).
    auto channel = [count](int start, int i, int d) {
        // For example, with count 3 and red going from 0 to 200 (delta 200), i = 0, 1 and 2 give
        // 0, 100 and 200.
        return count == 1 ? start : start + qv::MulDivAway(i, d, count - 1);
    };
    // A continued table starts at i = 1, so the shared joint colour is not repeated; ramps of 3
    // then 3 give 5 colours.
    for (int i = newTable ? 0 : 1; i < count; ++i)
        table->append(StyRGB(channel(StyRValue(s), i, dr), channel(StyGValue(s), i, dg), channel(StyBValue(s), i, db)));
}

TColor StyBlendColor(TColor color1, TColor color2, int step, int steps)
{
    // This return guards the division by steps.
    if (steps <= 0)
        return color1;
    auto channel = [&](int a, int b) {
        // For example, channels 0 and 100 at step 1 of 4 blend to 25.
        return qv::RoundInt(a + static_cast<double>(b - a) * step / steps);
    };
    return StyRGB(channel(StyRValue(color1), StyRValue(color2)), channel(StyGValue(color1), StyGValue(color2)),
                  channel(StyBValue(color1), StyBValue(color2)));
}

std::unique_ptr<TStyPalette> StyGradientPalette(const QList<TColor>* table)
{
    if (!table || table->isEmpty())
        return nullptr;
    auto pal = std::make_unique<TStyPalette>();
    pal->Entries.reserve(table->size());
    // Each entry gets the NoCollapse flag, so the palette keeps one entry per table colour.
    for (TColor c : *table)
        pal->Entries.append({static_cast<uint8_t>(StyRValue(c)), static_cast<uint8_t>(StyGValue(c)),
                             static_cast<uint8_t>(StyBValue(c)), TStyPalette::NoCollapse});
    return pal;
}
