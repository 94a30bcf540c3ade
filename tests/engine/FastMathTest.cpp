#include "engine/FastMath.h"
#include "engine/FastMathLanes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

// The fast log10, 10^x and tanh against the library over their whole input ranges: every binary
// exponent of a positive normal double for the logarithm, the whole of -300 .. 300 for the power,
// every binary exponent up to the saturation of tanh and densely across it, and at the edges of their
// range reductions (mantissas either side of √2, fractions of ±½ in base 2).

namespace
{
constexpr double logBound = 1e-12;  // absolute, in decades: 2e-11 dB
constexpr double expBound = 1e-12;  // relative: under 1e-11 dB
constexpr double tanhBound = 1e-13; // relative: under 1e-12 dB

// Mantissas where the logarithms' range reduction turns (either side of √2) and the ends of a binade.
const double mantissaEdges[] { 1.0,
                               std::nextafter (1.0, 2.0),
                               std::nextafter (hx::fastmath::sqrt2, 1.0),
                               hx::fastmath::sqrt2,
                               std::nextafter (hx::fastmath::sqrt2, 2.0),
                               std::nextafter (2.0, 1.0) };

TEST (FastLog10, StaysWithinItsBoundForEveryPositiveNormalDouble)
{
    std::mt19937_64 random (11);
    std::uniform_real_distribution<double> mantissa (1.0, 2.0);

    for (int exponent = -1022; exponent <= 1023; ++exponent)
    {
        const auto check = [exponent] (double m)
        {
            const auto x = std::ldexp (m, exponent);
            const auto exact = std::log10 (x);
            ASSERT_NEAR (hx::fastLog10 (x), exact, logBound) << "x = " << x << " (2^" << exponent << " * " << m << ")";
        };
        for (const auto m : mantissaEdges)
            check (m);
        for (int i = 0; i < 400; ++i)
            check (mantissa (random));
    }
}

TEST (FastLog10, HandsTheRestToTheLibrary)
{
    const double others[] { 0.0,
                            -1.0,
                            std::numeric_limits<double>::denorm_min(),
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity() };
    for (const auto x : others)
    {
        if (std::isnan (std::log10 (x)))
            EXPECT_TRUE (std::isnan (hx::fastLog10 (x))) << "x = " << x;
        else
            EXPECT_EQ (hx::fastLog10 (x), std::log10 (x)) << "x = " << x;
    }
    EXPECT_TRUE (std::isnan (hx::fastLog10 (std::numeric_limits<double>::quiet_NaN())));
}

TEST (FastLog10Single, StaysWithinItsBoundOverItsRangeAndIsFastLog10Beyond)
{
    std::mt19937_64 random (17);
    std::uniform_real_distribution<double> mantissa (1.0, 2.0);

    auto worst = 0.0;
    for (int exponent = -100; exponent <= 100; ++exponent)
    {
        const auto check = [exponent, &worst] (double m)
        {
            const auto x = std::ldexp (m, exponent);
            const auto result = hx::fastLog10Single (x);
            if (x >= hx::fastLog10SingleFrom && x <= hx::fastLog10SingleTo)
            {
                worst = std::max (worst, std::abs (result - std::log10 (x)));
                ASSERT_NEAR (result, std::log10 (x), hx::fastLog10SingleBound) << "x = " << x;
            }
            else
                ASSERT_EQ (result, hx::fastLog10 (x)) << "x = " << x;
        };
        for (const auto m : mantissaEdges)
            check (m);
        for (int i = 0; i < 4000; ++i)
            check (mantissa (random));
    }
    // The bound is not loose by more than a few times: a coarser series would show here.
    EXPECT_GT (worst, hx::fastLog10SingleBound / 10.0);

    for (const auto x : { 0.0, 1e-31, 1e31, std::numeric_limits<double>::infinity() })
        EXPECT_EQ (hx::fastLog10Single (x), hx::fastLog10 (x)) << "x = " << x;
    for (const auto x : { -1.0, std::numeric_limits<double>::quiet_NaN() })
        EXPECT_TRUE (std::isnan (hx::fastLog10Single (x))) << "x = " << x;
}

// The compressors' detector takes the logarithm of only the louder channel where it can tell which
// that is: the larger of two inputs must never give the smaller logarithm. Within a binade only the
// mantissa, rounded to float, moves the result: every float mantissa of a few binades, and the step
// from each binade to the next, where the range reduction turns at √2.
TEST (FastLog10Single, NeverDecreasesOverItsRange)
{
    const auto lowest = std::nextafter (static_cast<float> (hx::fastmath::sqrt2 / 2.0), 0.0f);
    const auto highest = std::nextafter (static_cast<float> (hx::fastmath::sqrt2), 2.0f);
    for (const auto exponent : { -80, 0, 80 })
    {
        auto previous = hx::fastLog10Single (std::ldexp (static_cast<double> (lowest), exponent));
        for (auto m = std::nextafter (lowest, 2.0f); m <= highest; m = std::nextafter (m, 2.0f))
        {
            const auto result = hx::fastLog10Single (std::ldexp (static_cast<double> (m), exponent));
            ASSERT_LE (previous, result) << "mantissa " << m << ", exponent " << exponent;
            previous = result;
        }
    }
    for (int exponent = -99; exponent <= 99; ++exponent)
    {
        const auto belowTurn = std::ldexp (hx::fastmath::sqrt2, exponent);
        const auto aboveTurn = std::nextafter (belowTurn, 1e300);
        ASSERT_LE (hx::fastLog10Single (belowTurn), hx::fastLog10Single (aboveTurn)) << "x = " << belowTurn;
    }
}

/** check (x) over the whole of -300 .. 300, densely, and either side of the points where the nearest
    power of two changes (where |f| is largest). */
template<typename Check> void overTheExp10Range (Check check)
{
    for (double x = -300.0; x <= 300.0; x += 1.0 / 4096.0)
        check (x);
    for (int n = -996; n <= 996; ++n)
    {
        const auto edge = (n + 0.5) / hx::fastmath::log2Of10;
        check (std::nextafter (edge, -1000.0));
        check (std::nextafter (edge, 1000.0));
    }
    check (-300.0);
    check (300.0);
}

TEST (FastExp10, StaysWithinItsBoundFromMinus300To300)
{
    overTheExp10Range (
        [] (double x)
        {
            const auto exact = std::pow (10.0, x);
            ASSERT_NEAR (hx::fastExp10 (x), exact, expBound * exact) << "x = " << x;
        });
}

TEST (FastExp10Single, StaysWithinItsBoundFromMinus300To300)
{
    auto worst = 0.0;
    overTheExp10Range (
        [&worst] (double x)
        {
            const auto exact = std::pow (10.0, x);
            const auto error = std::abs (hx::fastExp10Single (x) - exact) / exact;
            worst = std::max (worst, error);
            ASSERT_LE (error, hx::fastExp10SingleBound) << "x = " << x;
        });
    // The bound is not loose by more than a few times: a longer series would show here.
    EXPECT_GT (worst, hx::fastExp10SingleBound / 10.0);

    for (const auto x : { -400.0, 301.0, std::numeric_limits<double>::infinity() })
        EXPECT_EQ (hx::fastExp10Single (x), std::pow (10.0, x)) << "x = " << x;
    EXPECT_TRUE (std::isnan (hx::fastExp10Single (std::numeric_limits<double>::quiet_NaN())));
}

TEST (FastExp10, HandsTheRestToTheLibrary)
{
    for (const auto x : { -400.0, 301.0, 400.0, std::numeric_limits<double>::infinity() })
        EXPECT_EQ (hx::fastExp10 (x), std::pow (10.0, x)) << "x = " << x;
    EXPECT_TRUE (std::isnan (hx::fastExp10 (std::numeric_limits<double>::quiet_NaN())));
}
TEST (FastTanh, StaysWithinItsBoundForEveryDouble)
{
    const auto check = [] (double x)
    {
        for (const auto signedX : { x, -x })
        {
            const auto exact = std::tanh (signedX);
            ASSERT_NEAR (hx::fastTanh (signedX), exact, tanhBound * std::abs (exact)) << "x = " << signedX;
        }
    };

    // Every binary exponent from the smallest subnormal up to the saturation.
    std::mt19937_64 random (13);
    std::uniform_real_distribution<double> mantissa (1.0, 2.0);
    for (int exponent = -1074; exponent <= 4; ++exponent)
        for (int i = 0; i < 200; ++i)
            check (std::ldexp (mantissa (random), exponent));

    for (double x = 0.0; x <= 25.0; x += 1.0 / 65536.0)
        check (x);
    for (int n = -58; n <= 0; ++n)
    {
        // Either side of the points where the nearest power of two changes.
        const auto edge = -(n - 0.5) * hx::fastmath::ln2 / 2.0;
        check (std::nextafter (edge, 0.0));
        check (std::nextafter (edge, 100.0));
    }
    check (std::nextafter (hx::fastmath::tanhIsOneFrom, 0.0));
    check (hx::fastmath::tanhIsOneFrom);
    check (std::nextafter (hx::fastmath::tanhIsOneFrom, 100.0));
    check (std::numeric_limits<double>::max());
    check (std::numeric_limits<double>::infinity());
}

TEST (FastTanh, KeepsTheSignOfZeroAndPassesNaN)
{
    EXPECT_TRUE (std::signbit (hx::fastTanh (-0.0)));
    EXPECT_FALSE (std::signbit (hx::fastTanh (0.0)));
    EXPECT_TRUE (std::isnan (hx::fastTanh (std::numeric_limits<double>::quiet_NaN())));
}

TEST (FastTanhPair, GivesTheBitsOfFastTanhInEachLane)
{
    // Every binary exponent with random mantissas and both signs, the edges of the range, and the
    // special values; each in either lane beside a different partner.
    std::mt19937_64 random (5);
    std::uniform_real_distribution<double> mantissa (1.0, 2.0);
    std::vector<double> inputs { 0.0,
                                 -0.0,
                                 hx::fastmath::tanhIsOneFrom,
                                 std::nextafter (hx::fastmath::tanhIsOneFrom, 100.0),
                                 std::numeric_limits<double>::denorm_min(),
                                 std::numeric_limits<double>::max(),
                                 std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity(),
                                 std::numeric_limits<double>::quiet_NaN() };
    for (int exponent = -1074; exponent <= 1023; ++exponent)
        for (int i = 0; i < 40; ++i)
            inputs.push_back ((i % 2 == 0 ? 1.0 : -1.0) * std::ldexp (mantissa (random), exponent));

    const auto bitsOf = [] (double x) { return std::bit_cast<std::uint64_t> (x); };
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        const auto a = inputs[i], b = inputs[(i * 7919) % inputs.size()];
        const auto pair = hx::fastTanhPair (hx::DoubleLanes2 { a, b });
        ASSERT_EQ (bitsOf (pair[0]), bitsOf (hx::fastTanh (a))) << "x = " << a;
        ASSERT_EQ (bitsOf (pair[1]), bitsOf (hx::fastTanh (b))) << "x = " << b;
    }
}
} // namespace
