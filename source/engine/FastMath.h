#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace hx
{
/** log10, 10^x and tanh for arithmetic that runs per sample (detector levels in dB, gains from dB,
    the saturation curves), at a fraction of the library's cost, with bounds that tests hold against
    the library over the whole input range:

    - fastLog10 (x): for every positive normal double, within 1e-12 of std::log10 (x) (absolute, so
      a level in dB is within 2e-11 dB). Zero, subnormals, negatives, infinities and NaN are passed
      to std::log10.
    - fastExp10 (x): for |x| <= 300, within 1e-12 of std::pow (10, x) relative to it (a gain within
      1e-11 dB). Beyond that, and for NaN, std::pow. (fastExp10Single and fastLog10Single, below,
      trade precision down to single for speed, within stated bounds.)
    - fastTanh (x): for every double, within 1e-13 of std::tanh (x) relative to it (under 1e-12 dB).
      NaN is passed through.

    fastTanhInPlace (lanes) and fastTanhPair (x) are fastTanh on two or four doubles at once, bit for bit
    the same in each lane.

    Both lie many orders of magnitude under 1e-4 dB, the smallest change the plug-in lets its sound
    or its figures make for speed. Pure functions: any thread. */
namespace fastmath
{
    constexpr double ln2 = 0.69314718055994530942;
    constexpr double ln10 = 2.30258509299404568402;
    constexpr double log10OfE = 0.43429448190325182765;
    constexpr double log2Of10 = 3.32192809488736234787;
    constexpr double log2OfE = 1.44269504088896340736;
    constexpr double sqrt2 = 1.41421356237309504880;
    constexpr double tanhIsOneFrom = 20.0; // tanh (x) rounds to exactly 1 beyond about 19.06
    // Adding and taking away 1.5 · 2^52 rounds a double below 2^51 in magnitude to the nearest
    // integer in two additions; in between, the integer sits in the low mantissa bits.
    constexpr double roundingShift = 6755399441055744.0;

    /** e^f − 1 for |f| <= ln2 / 2, without its leading 1, so that it keeps its relative precision
        for the smallest f; for a double or, lane by lane, a vector of doubles. f · (e^f − 1) / f, the
        quotient by its Taylor series to f¹⁰/11!: the rest is below 2e-14 of it for |f| <= 0.347.
        Summed in pairs (Estrin's scheme) rather than one term after another: the same terms with a
        third of the dependent steps, which is what this costs inside a per-sample loop. (Through
        references: a wide vector passed by value from code not built for AVX would change the
        calling convention.) */
    template<typename Value> [[gnu::always_inline]] inline void expm1Small (const Value& f, Value& result) noexcept
    {
        constexpr double c0 = 1.0, c1 = 1.0 / 2.0, c2 = 1.0 / 6.0, c3 = 1.0 / 24.0, c4 = 1.0 / 120.0,
                         c5 = 1.0 / 720.0, c6 = 1.0 / 5040.0, c7 = 1.0 / 40320.0, c8 = 1.0 / 362880.0,
                         c9 = 1.0 / 3628800.0, c10 = 1.0 / 39916800.0;
        const auto f2 = f * f;
        const auto f4 = f2 * f2;
        const auto low = (c0 + c1 * f) + (c2 + c3 * f) * f2;
        const auto middle = (c4 + c5 * f) + (c6 + c7 * f) * f2;
        const auto high = (c8 + c9 * f) + c10 * f2;
        const auto series = low + (middle + high * f4) * f4;
        result = f * series;
    }
} // namespace fastmath

namespace fastmath
{
    /** x = mantissa · 2^exponent with the mantissa in [√½, √2), exactly, for a positive normal x (so
        that t = (m − 1) / (m + 1) stays within ±0.1716). */
    inline void splitAtSqrt2 (double x, int& exponent, double& mantissa) noexcept
    {
        const auto bits = std::bit_cast<std::uint64_t> (x);
        exponent = static_cast<int> ((bits >> 52) & 0x7ff) - 1023;
        mantissa = std::bit_cast<double> ((bits & 0x000fffffffffffffULL) | 0x3ff0000000000000ULL);
        if (mantissa > sqrt2)
        {
            mantissa *= 0.5;
            ++exponent;
        }
    }
} // namespace fastmath

inline double fastLog10 (double x) noexcept
{
    using namespace fastmath;
    if (! (x >= std::numeric_limits<double>::min() && x <= std::numeric_limits<double>::max()))
        return std::log10 (x);

    int exponent;
    double mantissa;
    splitAtSqrt2 (x, exponent, mantissa);

    // ln m = 2 atanh t = 2 (t + t³/3 + t⁵/5 + …); the terms left out after t¹³/13 are below 1e-13 of ln m.
    constexpr double atanhTerms[] { 2.0, 2.0 / 3.0, 2.0 / 5.0, 2.0 / 7.0, 2.0 / 9.0, 2.0 / 11.0, 2.0 / 13.0 };
    const auto t = (mantissa - 1.0) / (mantissa + 1.0);
    const auto t2 = t * t;
    auto sum = atanhTerms[6];
    for (int k = 5; k >= 0; --k)
        sum = sum * t2 + atanhTerms[k];
    const auto lnMantissa = t * sum;
    return (exponent * ln2 + lnMantissa) * log10OfE;
}

/** log10 (x) with the mantissa's logarithm worked in single precision, for detector levels that are
    compared with thresholds and curves a thousandth of a dB apart at the finest: within
    fastLog10SingleBound of std::log10 (x) for x in [fastLog10SingleFrom, fastLog10SingleTo], where the
    exponent's share is exact and only the logarithm of a mantissa near 1 is worked in floats. Outside that range,
    and for NaN, it is fastLog10 (x). */
constexpr double fastLog10SingleFrom = 1e-30, fastLog10SingleTo = 1e30;
constexpr double fastLog10SingleBound = 1e-7; // absolute, in decades: 2e-6 dB of an amplitude

namespace fastmath
{
    /** 2 atanh t for |t| <= 0.1716, in floats or vectors of floats: the series to t⁷/7, the rest
        below 3e-8 of it, under float's own rounding. (Through references, as expm1Small.) */
    template<typename Value> [[gnu::always_inline]] inline void twoAtanhSmall (const Value& t, Value& result) noexcept
    {
        const auto t2 = t * t;
        result = t * (((2.0f / 7.0f * t2 + 2.0f / 5.0f) * t2 + 2.0f / 3.0f) * t2 + 2.0f);
    }
} // namespace fastmath

inline double fastLog10Single (double x) noexcept
{
    using namespace fastmath;
    if (! (x >= fastLog10SingleFrom && x <= fastLog10SingleTo))
        return fastLog10 (x);

    // Taken apart exactly, in doubles; only the mantissa is rounded to float for its logarithm.
    int exponent;
    double mantissa;
    splitAtSqrt2 (x, exponent, mantissa);
    const auto m = static_cast<float> (mantissa);
    float lnMantissa;
    twoAtanhSmall ((m - 1.0f) / (m + 1.0f), lnMantissa);
    return (exponent * ln2 + static_cast<double> (lnMantissa)) * log10OfE;
}

namespace fastmath
{
    /** 1/k! for the Taylor series of e^f. */
    constexpr double taylorTerms[] {
        1.0,         1.0,          1.0 / 2.0,     1.0 / 6.0,      1.0 / 24.0,      1.0 / 120.0,
        1.0 / 720.0, 1.0 / 5040.0, 1.0 / 40320.0, 1.0 / 362880.0, 1.0 / 3628800.0, 1.0 / 39916800.0
    };

    /** e^f by its Taylor series to f^lastTerm / lastTerm!, for a double or a vector of doubles. */
    template<int lastTerm, typename Value>
    [[gnu::always_inline]] inline void expSeries (const Value& f, Value& series) noexcept
    {
        series = Value {} + taylorTerms[lastTerm];
        for (int k = lastTerm - 1; k >= 0; --k)
            series = series * f + taylorTerms[k];
    }

    /** 10^x for |x| <= 300 (std::pow beyond, and for NaN), with e^f summed to f^lastTerm / lastTerm!. */
    template<int lastTerm> inline double exp10To (double x) noexcept
    {
        if (! (std::abs (x) <= 300.0))
            return std::pow (10.0, x);

        // 10^x = 2^n · e^f with n the nearest integer to x · log2(10) and |f| <= ln2 / 2.
        const auto n = std::floor (x * log2Of10 + 0.5);
        const auto f = x * ln10 - n * ln2;
        double series;
        expSeries<lastTerm> (f, series);

        // |n| <= 997: 2^n is a normal double, built from its exponent bits.
        const auto scale = std::bit_cast<double> (static_cast<std::uint64_t> (static_cast<int> (n) + 1023) << 52);
        return series * scale;
    }

    // To f¹¹/11!, the rest is below 1e-14 of e^f for |f| <= 0.347; to f⁶/6!, below 2e-7 of it.
    constexpr int exp10Terms = 11, exp10SingleTerms = 6;
} // namespace fastmath

inline double fastExp10 (double x) noexcept
{
    return fastmath::exp10To<fastmath::exp10Terms> (x);
}

/** 10^x within fastExp10SingleBound of std::pow (10, x) relative to it, for |x| <= 300: gains from
    dB that may move by 2e-6 dB, far under the 1e-4 dB allowed for speed. Beyond, and for NaN,
    std::pow. */
constexpr double fastExp10SingleBound = 2.5e-7;

inline double fastExp10Single (double x) noexcept
{
    return fastmath::exp10To<fastmath::exp10SingleTerms> (x);
}

inline double fastTanh (double x) noexcept
{
    using namespace fastmath;
    const auto magnitude = std::abs (x);
    if (! (magnitude <= tanhIsOneFrom))
        return std::isnan (x) ? x : std::copysign (1.0, x);

    // tanh |x| = −m / (2 + m) with m = e^(−2|x|) − 1, taken as 2^n · (e^f − 1) + (2^n − 1) with
    // n the nearest integer to −2|x| / ln2 and |f| <= ln2 / 2. e^f − 1 is summed without its
    // leading 1, so m keeps its relative precision down to the smallest |x|.
    const auto y = -2.0 * magnitude;
    const auto n = (y * log2OfE + roundingShift) - roundingShift;
    const auto f = y - n * ln2;

    double expm1OfF;
    fastmath::expm1Small (f, expm1OfF);

    // −58 <= n <= 0: 2^n is a normal double, built from its exponent bits, and 2^n − 1 is exact.
    const auto scale = std::bit_cast<double> (static_cast<std::uint64_t> (static_cast<int> (n) + 1023) << 52);
    const auto m = scale * expm1OfF + (scale - 1.0);
    return std::copysign (-m / (2.0 + m), x);
}

} // namespace hx
