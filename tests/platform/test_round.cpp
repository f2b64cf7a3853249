// Rounding has a result for every input: halves to even inside the range,
// the nearest end outside it, 0 for NaN.
#include "platform/round.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(Round, EveryDoubleHasAResult)
{
    const struct {
        double v;
        int64_t round;
        int32_t roundInt;
    } cases[] = {
        {2.5, 2, 2},
        {3.5, 4, 4},
        {-2.5, -2, -2},
        {-0.4, 0, 0},
        {kNaN, 0, 0},
        {kInf, INT64_MAX, INT32_MAX},
        {-kInf, INT64_MIN, INT32_MIN},
        {1e55, INT64_MAX, INT32_MAX},
        {-1e55, INT64_MIN, INT32_MIN},
        {9223372036854775808.0, INT64_MAX, INT32_MAX},  // 2^63, the first value past the range
        {-9223372036854775808.0, INT64_MIN, INT32_MIN}, // -2^63, its lower end
        {9223372036854774784.0, 9223372036854774784, INT32_MAX},
        {2147483647.4, 2147483647, INT32_MAX},
        {2147483648.0, 2147483648, INT32_MAX},
        {-2147483648.6, -2147483649, INT32_MIN},
        {1e10, 10000000000, INT32_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(qv::Round(c.v), c.round);
        EXPECT_EQ(qv::RoundInt(c.v), c.roundInt);
    }
}

TEST(Round, MulDivStaysInsideThe32BitRange)
{
    EXPECT_EQ(qv::MulDiv(INT32_MIN, INT32_MIN, 1), INT32_MAX);
    EXPECT_EQ(qv::MulDiv(INT32_MIN, 1, -1), INT32_MAX);
    EXPECT_EQ(qv::MulDiv(INT32_MAX, INT32_MAX, -1), INT32_MIN);
    EXPECT_EQ(qv::MulDivAway(INT32_MAX, 2, 1), INT32_MAX);
    EXPECT_EQ(qv::MulDiv(7, 3, 2), 10); // 10.5 to even
    EXPECT_EQ(qv::MulDivAway(7, 3, 2), 11);
    EXPECT_EQ(qv::MulDiv(1, 1, 0), -1);
}

} // namespace
