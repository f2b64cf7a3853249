// Code pages: character sets to pages, single bytes to Unicode, and texts to
// bytes with "?" for what a page cannot hold.
#include "platform/code_pages.h"

#include <gtest/gtest.h>

TEST(CodePages, CharsetsSelectTheirPage)
{
    struct Case { int charset, page; };
    const Case cases[] = {
        {qv::csAnsi, 1252}, {qv::csDefault, 1252}, {qv::csSymbol, 1252}, {qv::csHangeul, 1252}, {77, 1252},
        {qv::csShiftJis, 932}, {qv::csGb2312, 936}, {qv::csBig5, 950}, {qv::csGreek, 1253},
        {qv::csTurkish, 1254}, {qv::csVietnamese, 1258}, {qv::csHebrew, 1255}, {qv::csArabic, 1256},
        {qv::csBaltic, 1257}, {qv::csRussian, 1251}, {qv::csThai, 874}, {qv::csEastEurope, 1250},
        {qv::csOem, 850},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qv::CodePageOfCharset(c.charset), c.page) << c.charset;
        EXPECT_TRUE(qv::CodePageAvailable(c.page)) << c.page;
    }
    EXPECT_FALSE(qv::CodePageAvailable(437));
    EXPECT_FALSE(qv::CodePageAvailable(65001));
}

TEST(CodePages, SingleBytesTurnIntoUnicode)
{
    struct Case { int page; int code; char32_t ch; };
    const Case cases[] = {
        {1252, 'A', U'A'}, {1252, 0x80, U'\u20AC'}, {1252, 0xFC, U'\u00FC'}, {1252, 0x9F, U'\u0178'},
        {1252, 0x81, 0}, // undefined in the page
        {1250, 0x8A, U'\u0160'}, {1250, 0xB3, U'\u0142'}, {1251, 0xC0, U'\u0410'}, {1253, 0xC1, U'\u0391'},
        {1254, 0xD0, U'\u011E'}, {1257, 0xC0, U'\u0104'}, {1256, 0xC7, U'\u0627'},
        // These two pages hold a letter back until they know no accent follows.
        {1255, 0xE0, U'\u05D0'}, {1255, 'a', U'a'}, {1258, 'A', U'A'}, {1258, 0xC3, U'\u0102'},
        {874, 0xA1, U'\u0E01'}, {850, 0x81, U'\u00FC'},
        // Two-byte pages: a lead byte is no character by itself, single bytes are.
        {932, 'A', U'A'}, {932, 0xB1, U'\uFF71'}, {932, 0x88, 0}, {936, 0xB0, 0}, {950, 0xA4, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(static_cast<uint32_t>(qv::CodePageChars(c.page)[c.code]), static_cast<uint32_t>(c.ch))
            << c.page << " code " << c.code;
    const qv::CodePageTable& none = qv::CodePageChars(437);
    EXPECT_TRUE(std::all_of(none.begin(), none.end(), [](char32_t c) { return c == 0; }));
}

TEST(CodePages, TextsBecomeBytesWithQuestionMarksForMissingCharacters)
{
    struct Case { QString text; int page; QByteArray bytes; };
    const Case cases[] = {
        {QString(), 1252, QByteArray()},
        {QStringLiteral("M\u00fcller 12,5 s"), 1252, QByteArray("M\xfcller 12,5 s")},
        {QStringLiteral("\u20ac \\()"), 1252, QByteArray("\x80 \\()")},
        {QStringLiteral("Stra\u00dfe \u65e5\u672c"), 1252, QByteArray("Stra\xdf" "e ??")},
        // Written as base letter plus accent, found as the page's single byte.
        {QStringLiteral("Mu\u0308ller"), 1252, QByteArray("M\xfcller")},
        // A character beyond 16 bits is one "?", a lone surrogate too.
        {QStringLiteral("a\U0001F600b"), 1252, QByteArray("a?b")},
        {QString(QChar(0xD800)) + QLatin1Char('x'), 1252, QByteArray("?x")},
        {QStringLiteral("\u0141\u00f3d\u017a"), 1250, QByteArray("\xa3\xf3" "d\x9f")},
        {QStringLiteral("\u041f\u0440\u0438"), 1251, QByteArray("\xcf\xf0\xe8")},
        {QStringLiteral("\u0141\u00f3d\u017a"), 1251, QByteArray("??d?")},
        {QStringLiteral("\u05e9\u05dc\u05d5\u05dd"), 1255, QByteArray("\xf9\xec\xe5\xed")},
        // The Vietnamese page writes a precomposed letter as base and tone mark.
        {QStringLiteral("Vi\u1ec7t"), 1258, QByteArray("Vi\xea\xf2t")},
        {QStringLiteral("\u65e5\u672c"), 932, QByteArray("\x93\xfa\x96\x7b")},
        {QStringLiteral("x\u00fc"), 850, QByteArray("x\x81")},
        // A page we cannot convert keeps plain ASCII.
        {QStringLiteral("M\u00fcller"), 437, QByteArray("M?ller")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qv::ToCodePage(c.text, c.page).toHex(' '), c.bytes.toHex(' ')) << c.text.toStdString() << " " << c.page;
}

TEST(CodePages, LongTextsConvertWhole)
{
    // Longer than one conversion buffer, with a missing character at the far end.
    QString text = QString(3000, QChar(0xE4)) + QChar(0x4E00);
    QByteArray expect = QByteArray(3000, '\xe4') + '?';
    EXPECT_EQ(qv::ToCodePage(text, 1252), expect);
}
