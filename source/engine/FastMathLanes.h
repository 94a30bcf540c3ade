#pragma once

#include "FastMath.h"

#include <cstdint>

namespace hx
{
/** fastLog10 and fastExp10 (FastMath.h) two samples at a time, for loops that work a run of samples
    through the same formula: one SSE2 register of doubles, which every x86-64 and ARM64 machine has.
    Each lane does the very arithmetic of the scalar function, operation for operation, so every
    lane's result is the scalar result bit for bit; only the ways of taking a double apart and putting
    it together differ (integer tricks instead of conversions, which SSE2 lacks for 64-bit lanes), and
    they are exact. */
using DoubleLanes = double __attribute__ ((vector_size (16)));
using IntLanes = std::int64_t __attribute__ ((vector_size (16)));
constexpr int doubleLanes = 2;

namespace fastmath
{
    // Adding 1.5 · 2^52 to a double below 2^51 in magnitude leaves it rounded to an integer held in
    // the low mantissa bits; taking it away again gives that integer as a double.
    constexpr double roundingShiftLanes = 6755399441055744.0;
    // 2^52 as a double: its low 52 bits are free for a small non-negative integer.
    constexpr double twoTo52 = 4503599627370496.0;
    constexpr std::int64_t twoTo52Bits = 0x4330000000000000LL;

    inline DoubleLanes broadcast (double value) noexcept
    {
        return DoubleLanes { value, value };
    }

    inline bool allLanes (IntLanes mask) noexcept
    {
        return (mask[0] & mask[1]) != 0;
    }
} // namespace fastmath

/** Lane by lane fastLog10 (x). Every lane must be a positive normal double (no zero, subnormal,
    infinity or NaN): fastLog10Lanes checks that first and hands the other lanes to fastLog10. */
inline DoubleLanes fastLog10NormalLanes (DoubleLanes x) noexcept
{
    using namespace fastmath;
    const auto bits = (IntLanes) x; // the same 256 bits seen as integers

    // The biased exponent, 1 .. 2046, becomes a double by placing it under 2^52's exponent.
    const IntLanes exponentField = ((bits >> 52) & 0x7ff) | twoTo52Bits;
    auto exponent = (DoubleLanes) exponentField - (twoTo52 + 1023.0);

    const IntLanes mantissaBits = (bits & 0x000fffffffffffffLL) | 0x3ff0000000000000LL;
    auto mantissa = (DoubleLanes) mantissaBits;
    const auto aboveSqrt2 = mantissa > sqrt2;
    mantissa = aboveSqrt2 ? mantissa * 0.5 : mantissa;
    exponent = aboveSqrt2 ? exponent + 1.0 : exponent;

    constexpr double atanhTerms[] { 2.0, 2.0 / 3.0, 2.0 / 5.0, 2.0 / 7.0, 2.0 / 9.0, 2.0 / 11.0, 2.0 / 13.0 };
    const auto t = (mantissa - 1.0) / (mantissa + 1.0);
    const auto t2 = t * t;
    auto sum = broadcast (atanhTerms[6]);
    for (int k = 5; k >= 0; --k)
        sum = sum * t2 + atanhTerms[k];
    const auto lnMantissa = t * sum;
    return (exponent * ln2 + lnMantissa) * log10OfE;
}

/** Lane by lane fastLog10 (x), whatever the lanes hold. */
inline DoubleLanes fastLog10Lanes (DoubleLanes x) noexcept
{
    const auto isNormal = x >= std::numeric_limits<double>::min() && x <= std::numeric_limits<double>::max();
    if (fastmath::allLanes (isNormal))
        return fastLog10NormalLanes (x);

    for (int lane = 0; lane < doubleLanes; ++lane)
        x[lane] = fastLog10 (x[lane]);
    return x;
}

/** Lane by lane fastExp10 (x), whatever the lanes hold. */
inline DoubleLanes fastExp10Lanes (DoubleLanes x) noexcept
{
    using namespace fastmath;
    if (! allLanes (x >= -300.0 && x <= 300.0))
    {
        for (int lane = 0; lane < doubleLanes; ++lane)
            x[lane] = fastExp10 (x[lane]);
        return x;
    }

    // floor (v) as the nearest integer r, less one where r lies above v (|v| < 1000 here).
    const auto v = x * log2Of10 + 0.5;
    const auto nearest = (v + roundingShiftLanes) - roundingShiftLanes;
    const auto n = nearest > v ? nearest - 1.0 : nearest;
    const auto f = x * ln10 - n * ln2;

    constexpr double taylorTerms[] {
        1.0,         1.0,          1.0 / 2.0,     1.0 / 6.0,      1.0 / 24.0,      1.0 / 120.0,
        1.0 / 720.0, 1.0 / 5040.0, 1.0 / 40320.0, 1.0 / 362880.0, 1.0 / 3628800.0, 1.0 / 39916800.0
    };
    auto series = broadcast (taylorTerms[11]);
    for (int k = 10; k >= 0; --k)
        series = series * f + taylorTerms[k];

    // n + 1023 (24 .. 2020) in the low bits of 2^52, shifted up into the exponent field: 2^n.
    const auto biased = n + (twoTo52 + 1023.0);
    return series * (DoubleLanes) ((IntLanes) biased << 52);
}
} // namespace hx
