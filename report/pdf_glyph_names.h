#pragma once
// The glyph list of the PDF export: 1051 records of a Unicode value and the
// glyph name PDF readers know for it, sorted by name (first "A", last
// "zeta"); twelve names stand for two values, every value has one name.
// Generated once into pdf_glyph_names.cpp. Look names up by character
// through PdfGlyphName (report/pdf_fonts.h), which also names what the list
// lacks and the few characters whose list name readers do not find.
#include <cstdint>

struct TBRGlyphName {
    uint32_t unicode;
    const char* name;
};

extern const TBRGlyphName kGlyphNames[];
extern const int kGlyphNameCount;
