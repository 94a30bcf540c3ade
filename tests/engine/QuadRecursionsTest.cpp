#include "engine/QuadRecursions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

// The compressors' recursions step four samples at a time by a prefix scan. Against the plain
// recursion taken one sample after another, over coefficients from 0 (no memory) to nearly 1 (a long
// memory) and inputs with jumps both ways, they must agree to rounding; and the two vector widths
// must agree bit for bit.

#pragma GCC diagnostic ignored "-Wpsabi"

namespace
{
enum class Form
{
    smoother,
    holdRising,
    holdFalling
};

/** The recursion over a whole input, four samples at a time, from the state `start`. */
template<typename Lanes>
[[gnu::always_inline]] inline void scanned (Form form,
                                            double a,
                                            double start,
                                            const std::vector<double>& x,
                                            std::vector<double>& y)
{
    using Q = hx::QuadRecursions<Lanes>;
    const typename Q::Coefficient coefficient (a);
    auto carried = Q::quadOf (start);
    for (size_t i = 0; i < x.size(); i += 4)
    {
        const auto in = Q::loadQuad (x.data() + i);
        const auto out = form == Form::smoother     ? Q::smoothed (in, coefficient, carried)
                         : form == Form::holdRising ? Q::template bounded<true> (in, coefficient, carried)
                                                    : Q::template bounded<false> (in, coefficient, carried);
        Q::storeQuad (y.data() + i, out);
        carried = Q::fourthEverywhere (out);
    }
}

void scannedSse2 (Form form, double a, double start, const std::vector<double>& x, std::vector<double>& y)
{
    scanned<hx::DoubleLanes2> (form, a, start, x, y);
}

[[gnu::target ("avx2")]] void scannedAvx2 (Form form,
                                           double a,
                                           double start,
                                           const std::vector<double>& x,
                                           std::vector<double>& y)
{
    scanned<hx::DoubleLanes4> (form, a, start, x, y);
}

std::vector<double> sampleBySample (Form form, double a, double start, const std::vector<double>& x)
{
    std::vector<double> y (x.size());
    auto state = start;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const auto step = a * state + (1.0 - a) * x[i];
        state = form == Form::smoother     ? step
                : form == Form::holdRising ? std::max (x[i], step)
                                           : std::min (x[i], step);
        y[i] = state;
    }
    return y;
}

TEST (QuadRecursions, MatchTheSampleBySampleRecursionAndEachOther)
{
    std::mt19937 random (3);
    std::uniform_real_distribution<double> level (0.0, 40.0);
    std::vector<double> x (1024);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (i / 64) % 3 == 0 ? level (random) : (i / 64) % 3 == 1 ? 0.0 : 25.0; // noise, silence, steps

    for (const auto form : { Form::smoother, Form::holdRising, Form::holdFalling })
        for (const auto a : { 0.0, 0.3, 0.9, 0.999, 0.9999999 })
        {
            const auto expected = sampleBySample (form, a, 12.0, x);
            std::vector<double> narrow (x.size()), wide (x.size());
            scannedSse2 (form, a, 12.0, x, narrow);
            for (size_t i = 0; i < x.size(); ++i)
                ASSERT_NEAR (narrow[i], expected[i], 1e-12 * (1.0 + std::abs (expected[i])))
                    << "form " << static_cast<int> (form) << ", a = " << a << ", sample " << i;
            if (__builtin_cpu_supports ("avx2"))
            {
                scannedAvx2 (form, a, 12.0, x, wide);
                EXPECT_EQ (wide, narrow) << "form " << static_cast<int> (form) << ", a = " << a;
            }
        }
}
} // namespace
