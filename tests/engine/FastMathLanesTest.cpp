#include "engine/FastMathLanes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

// The lane forms must give each lane the scalar result bit for bit: the detectors switched to them
// on the promise that not one output sample changes.

namespace
{
bool sameBits (double a, double b)
{
    return std::bit_cast<std::uint64_t> (a) == std::bit_cast<std::uint64_t> (b);
}

template<typename LaneFunction, typename ScalarFunction>
void expectLanesMatchScalar (const std::vector<double>& inputs, LaneFunction lanes, ScalarFunction scalar)
{
    for (std::size_t i = 0; i + hx::doubleLanes <= inputs.size(); i += hx::doubleLanes)
    {
        hx::DoubleLanes x;
        std::memcpy (&x, inputs.data() + i, sizeof x);
        const auto y = lanes (x);
        for (int lane = 0; lane < hx::doubleLanes; ++lane)
        {
            const auto input = inputs[i + static_cast<std::size_t> (lane)];
            const auto expected = scalar (input);
            ASSERT_TRUE (sameBits (y[lane], expected) || (std::isnan (y[lane]) && std::isnan (expected)))
                << "x = " << input << ": lanes " << y[lane] << ", scalar " << expected;
        }
    }
}

TEST (FastMathLanes, Log10MatchesTheScalarFormBitForBit)
{
    std::mt19937_64 random (5);
    std::uniform_real_distribution<double> mantissa (1.0, 2.0);
    std::vector<double> inputs;
    for (int exponent = -1022; exponent <= 1023; ++exponent)
    {
        for (const auto m : { 1.0, std::nextafter (hx::fastmath::sqrt2, 1.0), hx::fastmath::sqrt2,
                              std::nextafter (hx::fastmath::sqrt2, 2.0), std::nextafter (2.0, 1.0) })
            inputs.push_back (std::ldexp (m, exponent));
        for (int i = 0; i < 8; ++i)
            inputs.push_back (std::ldexp (mantissa (random), exponent));
    }
    // Values the scalar form hands to the library, beside normal ones in the same vector.
    for (const auto odd : { 0.0, -0.0, -1.0, std::numeric_limits<double>::denorm_min(),
                            std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN() })
    {
        inputs.push_back (odd);
        inputs.push_back (0.5);
    }

    expectLanesMatchScalar (inputs, [] (hx::DoubleLanes x) { return hx::fastLog10Lanes (x); },
                            [] (double x) { return hx::fastLog10 (x); });
}

TEST (FastMathLanes, Exp10MatchesTheScalarFormBitForBit)
{
    std::vector<double> inputs;
    for (double x = -300.0; x <= 300.0; x += 0.0137)
        inputs.push_back (x);
    // Where the nearest power of two changes (a fraction of ±½ in base 2), and the ends of the range.
    for (int n = -996; n <= 996; ++n)
    {
        const auto edge = (n + 0.5) / hx::fastmath::log2Of10;
        inputs.push_back (std::nextafter (edge, -1000.0));
        inputs.push_back (std::nextafter (edge, 1000.0));
    }
    for (const auto odd : { -300.0, 300.0, 0.0, -0.0, 301.0, -1e6, std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN() })
    {
        inputs.push_back (odd);
        inputs.push_back (-7.5);
    }

    expectLanesMatchScalar (inputs, [] (hx::DoubleLanes x) { return hx::fastExp10Lanes (x); },
                            [] (double x) { return hx::fastExp10 (x); });
}
} // namespace
