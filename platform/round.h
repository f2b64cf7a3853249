#pragma once
// Rounding as the program means it: to the nearest integer, halves to even.
// std::lround rounds halves away from zero and must not be used for this.
#include <cfenv>
#include <cmath>
#include <cstdint>

namespace qv {

// NaN gives 0; values beyond the 64-bit range give its nearest end.
inline int64_t Round(double v)
{
    if (std::isnan(v))
        return 0;
    // 2^63 is the first double past the range; -2^63 is its lower end.
    if (v >= 9223372036854775808.0)
        return INT64_MAX;
    if (v <= -9223372036854775808.0)
        return INT64_MIN;
    // nearbyint follows the current rounding mode, which is round-to-nearest-even
    // unless someone changed it; rint-free fallback keeps it independent of that.
    double r = std::floor(v);
    double diff = v - r;
    if (diff > 0.5)
        r += 1.0;
    else if (diff == 0.5 && std::fmod(r, 2.0) != 0.0)
        r += 1.0;
    return static_cast<int64_t>(r);
}

// Round to a 32-bit integer, NaN 0 and values past the range its nearest end.
inline int32_t RoundInt(double v)
{
    const int64_t r = Round(v);
    return static_cast<int32_t>(r < INT32_MIN ? INT32_MIN : r > INT32_MAX ? INT32_MAX : r);
}

inline double Frac(double v) { return v - std::trunc(v); }

namespace detail {
// a * b / c in 64 bits, rounded to the nearest; a half goes to the even
// neighbour or away from zero. c == 0 gives -1.
inline int32_t MulDivRounded(int32_t a, int32_t b, int32_t c, bool halvesToEven)
{
    if (c == 0)
        return -1;
    int64_t num = static_cast<int64_t>(a) * b;
    int64_t q = num / c;
    int64_t rem = num % c;
    if (rem != 0) {
        // compare 2|rem| with |c| to decide the rounding direction
        uint64_t twice = static_cast<uint64_t>(rem < 0 ? -rem : rem) * 2;
        uint64_t absc = static_cast<uint64_t>(c < 0 ? -static_cast<int64_t>(c) : c);
        bool neg = (num < 0) != (c < 0);
        bool half = twice == absc;
        if (twice > absc || (half && (!halvesToEven || q % 2 != 0)))
            q += neg ? -1 : 1;
    }
    // INT32_MIN * INT32_MIN / -1 and the like leave the range: its nearest end.
    return static_cast<int32_t>(q < INT32_MIN ? INT32_MIN : q > INT32_MAX ? INT32_MAX : q);
}
} // namespace detail

// a * b / c in 64 bits, rounded (halves to even); c == 0 gives -1.
inline int32_t MulDiv(int32_t a, int32_t b, int32_t c) { return detail::MulDivRounded(a, b, c, true); }

// The same with halves away from zero. The styled controls' gradient ramps
// and bands are measured with this one (16 bands in 100 px start at 0, 6, 13,
// 19, 25), the report engine with MulDiv.
inline int32_t MulDivAway(int32_t a, int32_t b, int32_t c) { return detail::MulDivRounded(a, b, c, false); }

} // namespace qv
