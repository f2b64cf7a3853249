// Number and date texts: locale independent, with their range errors.
#include "platform/convert.h"
#include "platform/format.h"

#include <cmath>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>

// The cases show where the plain form ends. 1/3 keeps 15 digits (0.333333333333333), and 0.1 +
// 0.2, which is 0.30000000000000004, rounds to 0.3 at 15 digits. A whole number with 15 digits
// stays plain, but 1e15 has 16 digits and prints as 1E15. On the small side 0.0001 stays plain
// while 0.00001 becomes 1E-5. Infinity prints as INF.
TEST(Convert, FloatToStrUses15SignificantDigits)
{
    struct Case { double v; const char* out; };
    const Case cases[] = {
        {0.0, "0"}, {0.1, "0.1"}, {-2.5, "-2.5"}, {1.0 / 3.0, "0.333333333333333"}, {2.0 / 3.0, "0.666666666666667"},
        {0.1 + 0.2, "0.3"}, {1e20, "1E20"}, {1e15, "1E15"}, {999999999999999.0, "999999999999999"},
        {123456789012345678.0, "1.23456789012346E17"}, {0.0001, "0.0001"}, {0.00001, "1E-5"}, {100000.0, "100000"},
        {-1.5e-7, "-1.5E-7"}, {std::numeric_limits<double>::infinity(), "INF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qv::FloatToStr(c.v), QString::fromLatin1(c.out)) << c.v;
    // From here to the end of the test the decimal separator is a comma, so the same 2.5 prints as
    // 2,5.
    qv::DecimalSeparatorScope comma(QChar(','));
    EXPECT_EQ(qv::FloatToStr(2.5), QStringLiteral("2,5"));
}

TEST(Convert, StrToIntAcceptsThe32BitRangeOnly)
{
    struct Case { const char* in; int32_t out; };
    // Leading blanks, a plus sign and leading zeros are accepted. Both "$" and "0x" read hex.
    // "$FFFFFFFF" fills 32 bits and reads as -1, but "$100000000" needs a 33rd bit and fails, as
    // "2147483648" does. A leading blank is allowed (" -45"); a trailing one is not ("12 ").
    const Case good[] = {{"123", 123}, {" -45", -45}, {"+7", 7}, {"0123", 123}, {"2147483647", 2147483647},
                         {"-2147483648", std::numeric_limits<int32_t>::min()}, {"$FF", 255}, {"0x10", 16},
                         {"$FFFFFFFF", -1}};
    for (const auto& c : good)
        EXPECT_EQ(qv::StrToInt(QString::fromLatin1(c.in)), c.out) << c.in;
    for (const char* bad : {"2147483648", "-2147483649", "99999999999", "", " ", "12a", "1.5", "-", "$", "$1G",
                            "1 2", "$100000000", "12 "}) {
        // The output starts at 77 so the next check can show that a failed TryStrToInt leaves it
        // as it was.
        int32_t v = 77;
        EXPECT_FALSE(qv::TryStrToInt(QString::fromLatin1(bad), v)) << bad;
        EXPECT_EQ(v, 77) << "untouched on failure: " << bad;
        EXPECT_THROW(qv::StrToInt(QString::fromLatin1(bad)), qv::EConvertError) << bad;
    }
    try {
        qv::StrToInt(QStringLiteral("2147483648"));
    } catch (const qv::EConvertError& e) {
        // The message is German and quotes the input in single quotes.
        EXPECT_EQ(e.Message(), QString::fromUtf8("'2147483648' ist kein gültiger Integerwert"));
    }
}

TEST(Convert, StrToFloatFollowsTheProgramSeparator)
{
    struct Case { const char* in; double out; };
    // Underflow and overflow are treated differently: "1E-400" reads as 0.0, while "1E400" is in
    // the bad list. "1." is a number but a lone "." is not. "nan" and "inf" are refused, and so is
    // "1,5" while the separator is the point.
    const Case good[] = {{"1.5", 1.5}, {"-2", -2.0}, {"1E5", 1e5}, {"1e-3", 1e-3}, {" 3.25 ", 3.25}, {"1.", 1.0},
                         {"+0.5", 0.5}, {"1E-400", 0.0}};
    for (const auto& c : good)
        EXPECT_DOUBLE_EQ(qv::StrToFloat(QString::fromLatin1(c.in)), c.out) << c.in;
    for (const char* bad : {"", ".", "1.5.2", "1E", "1E+", "abc", "1E400", "--1", "1,5", "nan", "inf"}) {
        double v;
        EXPECT_FALSE(qv::TryStrToFloat(QString::fromLatin1(bad), v)) << bad;
        EXPECT_THROW(qv::StrToFloat(QString::fromLatin1(bad)), qv::EConvertError) << bad;
    }
    // With the comma as separator the point is no longer accepted, so only one separator counts at
    // a time.
    qv::DecimalSeparatorScope comma(QChar(','));
    EXPECT_DOUBLE_EQ(qv::StrToFloat(QStringLiteral("1,5")), 1.5);
    EXPECT_THROW(qv::StrToFloat(QStringLiteral("1.5")), qv::EConvertError);
}

TEST(Convert, FormatFloatMasks)
{
    struct Case { const char* mask; double v; const char* out; };
    // A mask can have three sections split by ";": positive, negative and zero. The zero section
    // is chosen by the rounded value: 0.04 under "0.0" becomes 0.0 and so prints "none". With the
    // negative section left empty, -2.0 uses the first section and gets a minus sign. -0.4 under
    // "0" prints "0" with no sign, and 2.5 under "0" becomes 3. With "E-" the exponent's sign is
    // shown only when it is negative (1.23E03). The double 1.005 is really 1.00499999999999989…,
    // so it rounds to 1.00.
    const Case cases[] = {
        {"#,##0.00", 1234567.891, "1,234,567.89"},
        {"#,##0.00", -1234.5, "-1,234.50"},
        {"#,##0", 999.5, "1,000"},
        {"0.00", 0.5, "0.50"},
        {"0.00", 1e20, "1E20"},
        {"#.##", 0.0, ""},
        {"0", -0.4, "0"},
        {"0", 2.5, "3"},
        {"000", 7.0, "007"},
        {"0.0#", 1.5, "1.5"},
        {"0.0#", 1.25, "1.25"},
        {"0.0#", 1.0, "1.0"},
        {".00", 12.5, "12.50"},
        {"#", 1234.0, "1234"},
        {"0 km", 12.0, "12 km"},
        {"'Total: '0.0", 3.14159, "Total: 3.1"},
        {"\"x\"#", 5.0, "x5"},
        {"'#0'0", 5.0, "#05"},
        {"#,##0;(#,##0);'zero'", -1234.0, "(1,234)"},
        {"#,##0;(#,##0);'zero'", 1234.0, "1,234"},
        {"#,##0;(#,##0);'zero'", 0.0, "zero"},
        {"0.0;;'none'", 0.04, "none"},
        {"0.0;;'none'", -2.0, "-2.0"},
        {"0.00E+00", 1234.5, "1.23E+03"},
        {"0.00E-00", 0.00123, "1.23E-03"},
        {"0.00E-00", 1234.5, "1.23E03"},
        {"0.0E+0", 0.0, "0.0E+0"},
        {"00.0e+000", -12345.0, "-12.3e+003"},
        {"", 2.5, "2.5"},
        {";0", 2.5, "2.5"},
        // the value's 18 significant digits are what gets rounded, at any exponent
        {"0.00", 1.005, "1.00"},
        {"0.000", 0.0005, "0.001"},
        {"0.00", 0.00123, "0.00"},
        {"0", 1e17, "100000000000000000"},
        {"0.00E+00", 1.5e-300, "1.50E-300"},
        {"0.00E+00", 9.996e299, "1.00E+300"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qv::FormatFloat(QString::fromUtf8(c.mask), c.v), QString::fromUtf8(c.out)) << c.mask << " " << c.v;
    // NaN and the infinities print as words whatever the mask says.
    EXPECT_EQ(qv::FormatFloat("0.00", std::nan("")), QStringLiteral("NAN"));
    EXPECT_EQ(qv::FormatFloat("0.00", -std::numeric_limits<double>::infinity()), QStringLiteral("-INF"));
    qv::DecimalSeparatorScope comma(QChar(','));
    // With the comma as decimal separator the thousands separator becomes a point.
    EXPECT_EQ(qv::FormatFloat("#,##0.00", 1234.5), QStringLiteral("1.234,50"));
}

TEST(Convert, DateAndTimeTexts)
{
    // Day and month are zero-padded in day.month.year order. DateTimeToStr leaves out the time
    // when it is midnight.
    EXPECT_EQ(qv::DateToStr(QDate(2026, 3, 4)), QStringLiteral("04.03.2026"));
    EXPECT_EQ(qv::TimeToStr(QTime(7, 5, 9)), QStringLiteral("07:05:09"));
    EXPECT_EQ(qv::DateTimeToStr(QDateTime(QDate(2026, 3, 4), QTime(0, 0))), QStringLiteral("04.03.2026"));
    EXPECT_EQ(qv::DateTimeToStr(QDateTime(QDate(2026, 3, 4), QTime(7, 5, 9))), QStringLiteral("04.03.2026 07:05:09"));
}

TEST(Convert, CheckedArithmeticRaisesOnOverflow)
{
    // -46341 × 46340 = -2147441940 still fits in 32 bits. 65536 × 65536 = 2^32 does not. mn × -1
    // is 2^31, one above the largest value.
    const int32_t mx = std::numeric_limits<int32_t>::max(), mn = std::numeric_limits<int32_t>::min();
    EXPECT_EQ(qv::CheckedAdd(mx - 1, 1), mx);
    EXPECT_EQ(qv::CheckedSub(mn + 1, 1), mn);
    EXPECT_EQ(qv::CheckedMul(-46341, 46340), -2147441940);
    EXPECT_THROW(qv::CheckedAdd(mx, 1), qv::EIntOverflow);
    EXPECT_THROW(qv::CheckedSub(mn, 1), qv::EIntOverflow);
    EXPECT_THROW(qv::CheckedMul(mn, -1), qv::EIntOverflow);
    EXPECT_THROW(qv::CheckedMul(65536, 65536), qv::EIntOverflow);
}

TEST(Convert, FormatDateTimeMasks)
{
    // The "/" in a mask prints as ".", the date separator. After an hour, "mm" means minutes, and
    // so does "nn" anywhere. "am/pm" and "a/p" switch to the 12-hour clock, where midnight is 12.
    // Uppercase "HH:MM" works the same as lowercase. "c" gives the date and time, with no time at
    // midnight. "#" passes through as it is.
    const qv::TDateTime sunday = qv::ToTDateTime(QDateTime(QDate(2026, 3, 1), QTime(0, 5, 9, 42)));
    const qv::TDateTime afternoon = qv::ToTDateTime(QDateTime(QDate(2026, 12, 24), QTime(15, 4, 0)));
    struct Case {
        const char* mask;
        qv::TDateTime value;
        const char* text;
    } cases[] = {
        {"d.m.yy", sunday, "1.3.26"},
        {"dd/mm/yyyy", sunday, "01.03.2026"},
        {"ddd, dddd", sunday, "So, Sonntag"},
        {"mmm mmmm", afternoon, "Dez Dezember"},
        {"hh:mm:ss.zzz", sunday, "00:05:09.042"},   // m after an hour is minutes
        {"h:nn am/pm", afternoon, "3:04 pm"},
        {"h a/p", sunday, "12 a"},                  // midnight on the 12-hour clock
        {"HH:MM 'Uhr' \"am\" d.", afternoon, "15:04 Uhr am 24."},
        {"c", afternoon, "24.12.2026 15:04:00"},
        {"c", qv::ToTDateTime(QDateTime(QDate(2026, 12, 24), QTime(0, 0))), "24.12.2026"},
        {"yyyy-mm-dd#", afternoon, "2026-12-24#"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qv::FormatDateTime(QString::fromUtf8(c.mask), c.value), QString::fromUtf8(c.text)) << c.mask;
}
