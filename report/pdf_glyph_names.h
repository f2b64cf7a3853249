#pragma once
// The glyph names PDF readers know for Unicode characters (the glyph list for
// new fonts), generated once into pdf_glyph_names.cpp. Look names up through
// PdfGlyphName (report/pdf_fonts.h), which also names what the list lacks.
#include <cstdint>

struct TBRGlyphName {
    uint16_t unicode;
    const char* name;
};

// Sorted by Unicode value, each value once.
extern const TBRGlyphName kGlyphNames[];
extern const int kGlyphNameCount;
