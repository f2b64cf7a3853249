#pragma once
// What the stopwatch displays share: the separator of their texts and the
// digital look of the main window's stopwatch and the competition lanes.
class TStyLabel;

// The separator of the stopwatch texts: the right single quotation mark.
inline constexpr char16_t kTimeSeparator = u'\u2019';

// A time display in the digital font: green, centred, lowered bevel, raised
// shadow in the border colour, `tracing` pixels between the digits.
void SetUpTimeDisplay(TStyLabel* label, int pixelHeight, int tracing);
