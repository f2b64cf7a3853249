#pragma once
// The 8-bit code pages of the report fonts' character sets, converted through
// the C library's iconv so no process locale is involved.
//
//   CodePageOfCharset(charset)      font character-set number -> code page
//   CodePageAvailable(cp)           the C library can convert it
//   CodePageChars(cp)               code 0..255 -> Unicode (0: no character)
//   ToCodePage(text, cp)            Unicode text -> bytes, "?" per missing char
//
// Supported pages: 1250 to 1258, 874, 932, 936, 950 and the OEM page 850.
// All functions may be called from any thread.
#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

namespace qv {

// Font character-set numbers as fonts and stored layouts carry them.
enum FontCharset : int {
    csAnsi = 0, csDefault = 1, csSymbol = 2, csShiftJis = 128, csHangeul = 129, csGb2312 = 134,
    csBig5 = 136, csGreek = 161, csTurkish = 162, csVietnamese = 163, csHebrew = 177,
    csArabic = 178, csBaltic = 186, csRussian = 204, csThai = 222, csEastEurope = 238, csOem = 255,
};

// The Western page 1252 for every character set without a page of its own.
int CodePageOfCharset(int charset);

bool CodePageAvailable(int codePage);

// What each single byte stands for. 0 marks a byte that is no character by
// itself: undefined in the page, or the lead byte of a two-byte character.
// All zeros for a page the C library cannot convert.
using CodePageTable = std::array<char32_t, 256>;
const CodePageTable& CodePageChars(int codePage);

// The text in the page's bytes. Characters the page lacks become "?"; the
// text is composed first, so a letter written as base plus accent still finds
// its precomposed byte. A page the C library cannot convert keeps ASCII and
// turns everything else into "?".
QByteArray ToCodePage(const QString& text, int codePage);

} // namespace qv
