#pragma once

#include "FastMath.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

// Four-lane forms are meant to be forced inline into code compiled for AVX, so the calling convention
// GCC warns about (it differs with and without AVX) never comes into play.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace hx
{
/** fastLog10, fastExp10 and fastTanh (FastMath.h) several samples at a time, for loops that work a run of
    samples through the same formula: two lanes in an SSE2 register, which every x86-64 machine has,
    four where the caller is compiled for AVX2. Each lane does the very arithmetic of the scalar
    function, operation for operation (AVX2 brings no fused multiply-add, so nothing is contracted),
    so every lane's result is the scalar result bit for bit; only the ways of taking a double apart
    and putting it together differ (integer tricks instead of conversions, which SSE2 lacks for
    64-bit lanes), and they are exact.

    Pure functions; forced inline so that a caller compiled for AVX2 gets them in AVX2 too. */
using DoubleLanes2 = double __attribute__ ((vector_size (16)));
using DoubleLanes4 = double __attribute__ ((vector_size (32)));

namespace fastmath
{
    template<typename Lanes> constexpr int laneCount = static_cast<int> (sizeof (Lanes) / sizeof (double));

    /** The signed 64-bit integer lanes of the same width: what a comparison of Lanes gives. */
    template<typename Lanes> using BitLanes = std::remove_cvref_t<decltype (Lanes {} < Lanes {})>;

    // 2^52 as a double: its low 52 bits are free for a small non-negative integer.
    constexpr double twoTo52 = 4503599627370496.0;
    constexpr std::int64_t twoTo52Bits = 0x4330000000000000LL;

    template<typename Lanes> [[gnu::always_inline]] inline Lanes broadcast (double value) noexcept
    {
        Lanes lanes;
        for (int lane = 0; lane < laneCount<Lanes>; ++lane)
            lanes[lane] = value;
        return lanes;
    }

    /** The unsigned 64-bit integer lanes of a vector of the given size in bytes. */
    template<std::size_t bytes> struct UnsignedBitLanesOf;
    template<> struct UnsignedBitLanesOf<16>
    {
        using Type = std::uint64_t __attribute__ ((vector_size (16)));
    };
    template<> struct UnsignedBitLanesOf<32>
    {
        using Type = std::uint64_t __attribute__ ((vector_size (32)));
    };

    /** The vectors of floats that hold a vector of doubles' lanes (Half) or twice as many (Whole). */
    template<typename Lanes> struct SingleLanesOf;
    template<> struct SingleLanesOf<DoubleLanes2>
    {
        using Half = float __attribute__ ((vector_size (8)));
        using Whole = float __attribute__ ((vector_size (16)));
    };
    template<> struct SingleLanesOf<DoubleLanes4>
    {
        using Half = float __attribute__ ((vector_size (16)));
        using Whole = float __attribute__ ((vector_size (32)));
    };

    template<typename Bits> [[gnu::always_inline]] inline bool allLanes (Bits mask) noexcept
    {
        auto all = mask[0];
        for (int lane = 1; lane < static_cast<int> (sizeof (Bits) / sizeof (mask[0])); ++lane)
            all &= mask[lane];
        return all != 0;
    }
} // namespace fastmath

namespace fastmath
{
    /** x = mantissa · 2^exponent with the mantissa in [√½, √2), lane by lane, exactly, for positive
        normal x (so that t = (m − 1) / (m + 1) stays within ±0.1716). */
    template<typename Lanes>
    [[gnu::always_inline]] inline void splitAtSqrt2 (const Lanes& x, Lanes& exponent, Lanes& mantissa) noexcept
    {
        using namespace fastmath;
        using Bits = BitLanes<Lanes>;
        using UnsignedBits = typename UnsignedBitLanesOf<sizeof (Lanes)>::Type;
        constexpr std::int64_t mantissaField = 0x000fffffffffffffLL;
        constexpr std::int64_t oneBits = 0x3ff0000000000000LL;

        // Integer steps only, no comparison or blend: added to the bits, this carries into the exponent
        // field exactly where the mantissa field lies above √2's, so the exponent counts one more there.
        constexpr auto carryAboveSqrt2 = mantissaField - (std::bit_cast<std::int64_t> (sqrt2) & mantissaField);
        const auto bits = (Bits) x; // the same bits seen as integers

        // The biased exponent, 1 .. 2047, becomes a double by placing it under 2^52's exponent. (The
        // shift is logical: AVX2 has no arithmetic one for 64-bit lanes.)
        const auto biasedExponent = (Bits) (((UnsignedBits) (bits + carryAboveSqrt2)) >> 52);
        exponent = (Lanes) (biasedExponent | twoTo52Bits) - (twoTo52 + 1023.0);

        // The mantissa field under 1's exponent, or one less where the exponent took the carry: halved.
        mantissa = (Lanes) (bits - (biasedExponent << 52) + oneBits);
    }
} // namespace fastmath

/** Lane by lane fastLog10 (x). Every lane must be a positive normal double (no zero, subnormal,
    infinity or NaN): fastLog10Lanes checks that first and hands the other lanes to fastLog10. */
template<typename Lanes> [[gnu::always_inline]] inline Lanes fastLog10NormalLanes (Lanes x) noexcept
{
    using namespace fastmath;
    Lanes exponent, mantissa;
    splitAtSqrt2 (x, exponent, mantissa);

    constexpr double atanhTerms[] { 2.0, 2.0 / 3.0, 2.0 / 5.0, 2.0 / 7.0, 2.0 / 9.0, 2.0 / 11.0, 2.0 / 13.0 };
    const auto t = (mantissa - 1.0) / (mantissa + 1.0);
    const auto t2 = t * t;
    auto sum = broadcast<Lanes> (atanhTerms[6]);
    for (int k = 5; k >= 0; --k)
        sum = sum * t2 + atanhTerms[k];
    const auto lnMantissa = t * sum;
    return (exponent * ln2 + lnMantissa) * log10OfE;
}

/** Lane by lane fastLog10 (x), whatever the lanes hold. */
template<typename Lanes> [[gnu::always_inline]] inline Lanes fastLog10Lanes (Lanes x) noexcept
{
    const auto isNormal = x >= std::numeric_limits<double>::min() && x <= std::numeric_limits<double>::max();
    if (fastmath::allLanes (isNormal))
        return fastLog10NormalLanes (x);

    for (int lane = 0; lane < fastmath::laneCount<Lanes>; ++lane)
        x[lane] = fastLog10 (x[lane]);
    return x;
}

/** fastLog10Single lane by lane, on two vectors at once, for lanes that all lie in
    [fastLog10SingleFrom, fastLog10SingleTo]: their lanes, rounded to float, fill one vector of floats
    of the same width, so the single-precision part runs on twice the lanes. For callers that have
    checked the range for many vectors at once; fastLog10SingleLanes checks it itself. */
template<typename Lanes>
[[gnu::always_inline]] inline void fastLog10SingleInRangeLanes (Lanes& first, Lanes& second) noexcept
{
    using namespace fastmath;
    constexpr auto lanes = laneCount<Lanes>;
    static_assert (lanes == 2 || lanes == 4);
    using HalfSingles = typename SingleLanesOf<Lanes>::Half;
    using Singles = typename SingleLanesOf<Lanes>::Whole;

    // Exponents and mantissas exactly, in doubles; only the mantissas' logarithm in floats.
    Lanes firstExponent, secondExponent, firstMantissa, secondMantissa;
    splitAtSqrt2 (first, firstExponent, firstMantissa);
    splitAtSqrt2 (second, secondExponent, secondMantissa);
    // Narrowed to floats and joined in one vector, and back, in the forms GCC turns into single
    // conversions of a whole vector.
    const auto narrowFirst = __builtin_convertvector(firstMantissa, HalfSingles);
    const auto narrowSecond = __builtin_convertvector(secondMantissa, HalfSingles);
    Singles mantissa;
    if constexpr (lanes == 2)
        mantissa = __builtin_shufflevector (narrowFirst, narrowSecond, 0, 1, 2, 3);
    else
        mantissa = __builtin_shufflevector (narrowFirst, narrowSecond, 0, 1, 2, 3, 4, 5, 6, 7);

    Singles lnMantissa;
    twoAtanhSmall (Singles ((mantissa - 1.0f) / (mantissa + 1.0f)), lnMantissa);

    Lanes firstLn, secondLn;
    for (int lane = 0; lane < lanes; ++lane)
    {
        firstLn[lane] = lnMantissa[lane];
        secondLn[lane] = lnMantissa[lane + lanes];
    }
    first = (firstExponent * ln2 + firstLn) * log10OfE;
    second = (secondExponent * ln2 + secondLn) * log10OfE;
}

/** fastLog10Single lane by lane, on two vectors at once, whatever the lanes hold. */
template<typename Lanes> [[gnu::always_inline]] inline void fastLog10SingleLanes (Lanes& first, Lanes& second) noexcept
{
    using namespace fastmath;
    // (No lambdas here: they would be compiled for the plain target, outside an AVX2 caller.)
    const auto firstInRange = first >= fastLog10SingleFrom && first <= fastLog10SingleTo;
    const auto secondInRange = second >= fastLog10SingleFrom && second <= fastLog10SingleTo;
    if (allLanes (firstInRange && secondInRange))
    {
        fastLog10SingleInRangeLanes (first, second);
        return;
    }

    for (int lane = 0; lane < laneCount<Lanes>; ++lane)
    {
        first[lane] = fastLog10Single (first[lane]);
        second[lane] = fastLog10Single (second[lane]);
    }
}

namespace fastmath
{
    /** The lanes exp10ToLanes works itself; beyond, each lane is handed to the scalar form. */
    constexpr double exp10LanesRange = 300.0;

    /** exp10To<lastTerm> lane by lane, for lanes that all lie within ±exp10LanesRange. */
    template<int lastTerm, typename Lanes> [[gnu::always_inline]] inline Lanes exp10InRangeLanes (Lanes x) noexcept
    {
        using Bits = BitLanes<Lanes>;
        // floor (v) as the nearest integer r, less one where r lies above v (|v| < 1000 here).
        const auto v = x * log2Of10 + 0.5;
        const auto nearest = (v + roundingShift) - roundingShift;
        const auto n = nearest > v ? nearest - 1.0 : nearest;
        const auto f = x * ln10 - n * ln2;
        Lanes series;
        expSeries<lastTerm> (f, series);

        // n + 1023 (24 .. 2020) in the low bits of 2^52, shifted up into the exponent field: 2^n.
        const auto biased = n + (twoTo52 + 1023.0);
        return series * (Lanes) ((Bits) biased << 52);
    }

    /** exp10To<lastTerm> lane by lane, whatever the lanes hold. */
    template<int lastTerm, typename Lanes> [[gnu::always_inline]] inline Lanes exp10ToLanes (Lanes x) noexcept
    {
        if (allLanes (x >= -exp10LanesRange && x <= exp10LanesRange))
            return exp10InRangeLanes<lastTerm> (x);

        for (int lane = 0; lane < laneCount<Lanes>; ++lane)
            x[lane] = exp10To<lastTerm> (x[lane]);
        return x;
    }
} // namespace fastmath

/** Lane by lane fastExp10 (x), whatever the lanes hold. */
template<typename Lanes> [[gnu::always_inline]] inline Lanes fastExp10Lanes (Lanes x) noexcept
{
    return fastmath::exp10ToLanes<fastmath::exp10Terms> (x);
}

/** Lane by lane fastExp10Single (x), for lanes that all lie within ±fastmath::exp10LanesRange: for
    callers that have checked the range for many vectors at once. */
template<typename Lanes> [[gnu::always_inline]] inline Lanes fastExp10SingleInRangeLanes (Lanes x) noexcept
{
    return fastmath::exp10InRangeLanes<fastmath::exp10SingleTerms> (x);
}

/** Lane by lane fastExp10Single (x), whatever the lanes hold. */
template<typename Lanes> [[gnu::always_inline]] inline Lanes fastExp10SingleLanes (Lanes x) noexcept
{
    return fastmath::exp10ToLanes<fastmath::exp10SingleTerms> (x);
}

/** fastTanh in each lane of a vector of doubles (two, or four where the caller is compiled for AVX),
    in place: the same operations in the same order, so the same bits, for a fraction of the
    instructions of one call per lane. (Taken by reference: a wide vector passed by value from code
    not built for AVX would change the calling convention.) */
template<typename Lanes> [[gnu::always_inline]] inline void fastTanhInPlace (Lanes& lanes) noexcept
{
    const auto x = lanes;
    using namespace fastmath;
    // Vector casts reinterpret the bits, lane by lane; a comparison gives 64-bit lanes of all ones.
    using Bits = decltype (x < x);
    constexpr auto signBit = std::bit_cast<std::int64_t> (1ULL << 63);

    const auto sign = (Bits) (x) &signBit;
    const auto magnitude = (Lanes) ((Bits) (x) & ~signBit);
    const auto isInRange = magnitude <= tanhIsOneFrom;

    // Lanes beyond the range (or NaN) are worked as if at its edge and replaced at the end: their
    // own magnitude would overflow the integer arithmetic that builds 2^n.
    const auto y = -2.0 * (Lanes) (((Bits) magnitude & isInRange) | ((Bits) (Lanes {} + tanhIsOneFrom) & ~isInRange));
    const auto shifted = y * log2OfE + roundingShift;
    const auto n = shifted - roundingShift;
    const auto f = y - n * ln2;

    Lanes expm1OfF;
    expm1Small (f, expm1OfF);

    // The shifted sum holds n in its low bits: 2^n from them, as fastTanh builds it from n.
    const auto scale = (Lanes) (((Bits) (shifted) - (Bits) (Lanes {} + roundingShift) + 1023) << 52);
    const auto m = scale * expm1OfF + (scale - 1.0);
    const auto inRange = (Lanes) (((Bits) (-m / (2.0 + m)) & ~signBit) | sign);

    // Beyond the range ±1 with x's sign, and NaN as it came.
    const auto saturated = (Lanes) ((Bits) (Lanes {} + 1.0) | sign);
    const auto isNaN = x != x;
    const auto outOfRange = ((Bits) (saturated) & ~isNaN) | ((Bits) (x) &isNaN);
    lanes = (Lanes) (((Bits) (inRange) &isInRange) | (outOfRange & ~isInRange));
}

inline DoubleLanes2 fastTanhPair (DoubleLanes2 x) noexcept
{
    fastTanhInPlace (x);
    return x;
}
} // namespace hx

#pragma GCC diagnostic pop
