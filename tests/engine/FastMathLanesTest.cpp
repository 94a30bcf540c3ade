#include "engine/FastMathLanes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <utility>
#include <vector>

// The lane forms must give each lane the scalar result bit for bit: the detectors switched to them
// on the promise that not one output sample changes.

// Four-lane forms run inside functions compiled for AVX2, as in the engine.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace
{
bool sameBits (double a, double b)
{
    return std::bit_cast<std::uint64_t> (a) == std::bit_cast<std::uint64_t> (b);
}

/** Runs a lane form over a buffer whose length is a multiple of eight. */
using LaneKernel = void (*) (const double* in, double* out, std::size_t count);

enum class Form
{
    log10,
    exp10,
    log10Single,
    exp10Single
};

// Forced inline, so that it is compiled for the target of the kernel that calls it: a four-lane
// vector must never cross a call between code built with and without AVX.
template<typename Lanes, Form form>
[[gnu::always_inline]] inline void overLanes (const double* in, double* out, std::size_t count)
{
    constexpr auto lanes = sizeof (Lanes) / sizeof (double);
    if constexpr (form == Form::log10Single)
        for (std::size_t i = 0; i < count; i += 2 * lanes)
        {
            Lanes first, second;
            std::memcpy (&first, in + i, sizeof first);
            std::memcpy (&second, in + i + lanes, sizeof second);
            hx::fastLog10SingleLanes (first, second);
            std::memcpy (out + i, &first, sizeof first);
            std::memcpy (out + i + lanes, &second, sizeof second);
        }
    else
        for (std::size_t i = 0; i < count; i += lanes)
        {
            Lanes x;
            std::memcpy (&x, in + i, sizeof x);
            if constexpr (form == Form::log10)
                x = hx::fastLog10Lanes (x);
            else if constexpr (form == Form::exp10)
                x = hx::fastExp10Lanes (x);
            else
                x = hx::fastExp10SingleLanes (x);
            std::memcpy (out + i, &x, sizeof x);
        }
}

void log10Sse2 (const double* in, double* out, std::size_t count)
{
    overLanes<hx::DoubleLanes2, Form::log10> (in, out, count);
}

void exp10Sse2 (const double* in, double* out, std::size_t count)
{
    overLanes<hx::DoubleLanes2, Form::exp10> (in, out, count);
}

void log10SingleSse2 (const double* in, double* out, std::size_t count)
{
    overLanes<hx::DoubleLanes2, Form::log10Single> (in, out, count);
}

void exp10SingleSse2 (const double* in, double* out, std::size_t count)
{
    overLanes<hx::DoubleLanes2, Form::exp10Single> (in, out, count);
}

[[gnu::target ("avx2")]] void exp10SingleAvx2 (const double* in, double* out, std::size_t count)
{
    overLanes<hx::DoubleLanes4, Form::exp10Single> (in, out, count);
}

[[gnu::target ("avx2")]] void log10SingleAvx2 (const double* in, double* out, std::size_t count)
{
    overLanes<hx::DoubleLanes4, Form::log10Single> (in, out, count);
}

[[gnu::target ("avx2")]] void log10Avx2 (const double* in, double* out, std::size_t count)
{
    overLanes<hx::DoubleLanes4, Form::log10> (in, out, count);
}

[[gnu::target ("avx2")]] void exp10Avx2 (const double* in, double* out, std::size_t count)
{
    overLanes<hx::DoubleLanes4, Form::exp10> (in, out, count);
}

template<typename ScalarFunction>
void expectLanesMatchScalar (std::vector<double> inputs, LaneKernel sse2, LaneKernel avx2, ScalarFunction scalar)
{
    while (inputs.size() % 8 != 0)
        inputs.push_back (1.0);

    std::vector<std::pair<const char*, LaneKernel>> kernels { { "SSE2", sse2 } };
    if (__builtin_cpu_supports ("avx2"))
        kernels.emplace_back ("AVX2", avx2);

    std::vector<double> outputs (inputs.size());
    for (const auto& [name, kernel] : kernels)
    {
        kernel (inputs.data(), outputs.data(), inputs.size());
        for (std::size_t i = 0; i < inputs.size(); ++i)
        {
            const auto expected = scalar (inputs[i]);
            ASSERT_TRUE (sameBits (outputs[i], expected) || (std::isnan (outputs[i]) && std::isnan (expected)))
                << name << ", x = " << inputs[i] << ": lanes " << outputs[i] << ", scalar " << expected;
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

    expectLanesMatchScalar (inputs, log10Sse2, log10Avx2, [] (double x) { return hx::fastLog10 (x); });
}

TEST (FastMathLanes, Log10SingleMatchesTheScalarFormBitForBit)
{
    std::mt19937_64 random (7);
    std::uniform_real_distribution<double> mantissa (1.0, 2.0);
    std::vector<double> inputs;
    for (int exponent = -110; exponent <= 110; ++exponent)
    {
        for (const auto m :
             { 1.0, std::nextafter (hx::fastmath::sqrt2, 1.0), hx::fastmath::sqrt2, std::nextafter (2.0, 1.0) })
            inputs.push_back (std::ldexp (m, exponent));
        for (int i = 0; i < 12; ++i)
            inputs.push_back (std::ldexp (mantissa (random), exponent));
    }
    // Values beyond the single-precision range beside ones within it, in the same pair of vectors.
    for (const auto odd :
         { 0.0, -1.0, 1e-31, 1e31, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN() })
    {
        inputs.push_back (odd);
        for (int i = 0; i < 6; ++i)
            inputs.push_back (0.5 + i);
    }

    expectLanesMatchScalar (inputs,
                            log10SingleSse2,
                            log10SingleAvx2,
                            [] (double x) { return hx::fastLog10Single (x); });
}

/** Across the range, either side of the points where the nearest power of two changes, and values
    the scalar forms hand to the library beside ones in range. */
std::vector<double> exp10Inputs()
{
    std::vector<double> inputs;
    for (double x = -300.0; x <= 300.0; x += 0.0137)
        inputs.push_back (x);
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
    return inputs;
}

TEST (FastMathLanes, Exp10MatchesTheScalarFormBitForBit)
{
    expectLanesMatchScalar (exp10Inputs(), exp10Sse2, exp10Avx2, [] (double x) { return hx::fastExp10 (x); });
}

TEST (FastMathLanes, Exp10SingleMatchesTheScalarFormBitForBit)
{
    expectLanesMatchScalar (exp10Inputs(),
                            exp10SingleSse2,
                            exp10SingleAvx2,
                            [] (double x) { return hx::fastExp10Single (x); });
}
} // namespace
