/*
 * Pins down qv::Round, qv::MulDiv and qv::Format, the printf-like formatter that takes a format
 * string and a braced list of values. Each case table pairs an input with the exact number or text
 * expected, and the failure output names the failing format string or value.
 */
#include "platform/exceptions.h"
#include "platform/format.h"
#include "platform/round.h"

#include <gtest/gtest.h>

using qv::Format;

TEST(Round, HalvesGoToEven)
{
    struct Case { double in; int64_t out; };
    // Exact halves go to the even neighbour for both signs. 1e15 + 0.5 is exactly representable,
    // since the step between doubles there is 0.125, so it also rounds to the even 1e15.
    const Case cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2},
                          {2.4999, 2}, {2.5001, 3}, {999.6, 1000}, {-7.2, -7}, {1e15 + 0.5, 1000000000000000}};
    for (const auto& c : cases)
        EXPECT_EQ(qv::Round(c.in), c.out) << c.in;
}

TEST(Round, MulDivRoundsIn64Bits)
{
    EXPECT_EQ(qv::MulDiv(100000, 100000, 100000), 100000);
    EXPECT_EQ(qv::MulDiv(5, 1, 2), 2);   // 2.5 -> 2
    EXPECT_EQ(qv::MulDiv(7, 1, 2), 4);   // 3.5 -> 4
    EXPECT_EQ(qv::MulDiv(-7, 1, 2), -4);
    // A zero divisor gives −1 instead of raising.
    EXPECT_EQ(qv::MulDiv(1, 1, 0), -1);
}

TEST(Format, IntegersAndWidths)
{
    struct Case { const char* fmt; long long v; const char* out; };
    const Case cases[] = {
        {"%2.2d", 5, "05"}, {"%2.2d", 123, "123"}, {"%2.3d", 50, "050"}, {"%2d", 7, " 7"},
        {"%d", -42, "-42"}, {"%-4d|", 7, "7   |"}, {"%.4d", -7, "-0007"}, {"%x", 255, "FF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format(c.fmt, {c.v}), QString::fromUtf8(c.out)) << c.fmt;
}

TEST(Format, FloatsUseTheProgramSeparatorAndRoundHalfUpOnDecimals)
{
    struct Case { const char* fmt; double v; const char* out; };
    const Case cases[] = {
        {"%1.1f", 18.0, "18.0"}, {"%2.3f", 2.2755, "2.276"}, {"%4.4f", 1.5, "1.5000"},
        {"%f", 0.125, "0.13"}, {"%.2f", 2.675, "2.67"}, {"%.0f", 0.5, "1"}, {"%.1f", -0.04, "0.0"},
        {"%1.1f", 99.96, "100.0"}, {"%n", 1234567.891, "1,234,567.89"}, {"%e", 1000.0, "1.00000000000000E+003"},
        {"%g", 0.1, "0.1"}, {"%g", 1e20, "1E20"}, {"%8.2f", 3.14159, "    3.14"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format(c.fmt, {c.v}), QString::fromUtf8(c.out)) << c.fmt << " " << c.v;
    // The comma applies only while the scope object lives.
    qv::DecimalSeparatorScope comma(QChar(','));
    EXPECT_EQ(Format(" ;%4.4f;", {7.25}), QStringLiteral(" ;7,2500;"));
}

TEST(Format, StringsIndexesAndErrors)
{
    EXPECT_EQ(Format("a%sb%sc", {"x", QString("y")}), QStringLiteral("axbyc"));
    EXPECT_EQ(Format("%.2s", {"hello"}), QStringLiteral("he"));
    // "n:" picks argument n, so the arguments can appear out of order.
    EXPECT_EQ(Format("%1:s %0:s", {"a", "b"}), QStringLiteral("b a"));
    EXPECT_EQ(Format("100%%", {}), QStringLiteral("100%"));
    // "*" takes the width from the next argument, here 5.
    EXPECT_EQ(Format("%*d", {5, 42}), QStringLiteral("   42"));
    // A float given for %d, too few arguments, a trailing lone % and an unknown type letter each
    // raise EConvertError.
    EXPECT_THROW(Format("%d", {1.5}), qv::EConvertError);
    EXPECT_THROW(Format("%d %d", {1}), qv::EConvertError);
    EXPECT_THROW(Format("%", {1}), qv::EConvertError);
    EXPECT_THROW(Format("%q", {1}), qv::EConvertError);
}
