#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <vector>

namespace hx::test
{
/** The largest magnitude of a signal and of the points a quarter, a half and three quarters of the way
    between its samples, found by 4x interpolation with a windowed sinc of 64 taps per point (Kaiser,
    beta 8), in double precision: a slow, plainly right 4x true-peak meter, far longer than the one the
    engine runs. Measures samples `from` up to `to` and the points after each, with the whole signal
    around them as the interpolation's context; samples beyond either end count as silence. */
inline double truePeak (const std::vector<float>& signal, size_t from = 0, size_t to = SIZE_MAX)
{
    constexpr int halfSpan = 32;
    constexpr double beta = 8.0;
    const auto besselI0 = [] (double x)
    {
        auto sum = 1.0, term = 1.0;
        for (int k = 1; k < 60; ++k)
        {
            term *= (x / (2.0 * k)) * (x / (2.0 * k));
            sum += term;
        }
        return sum;
    };

    std::array<std::array<double, 2 * halfSpan>, 3> phases {};
    for (size_t p = 0; p < phases.size(); ++p)
    {
        const auto fraction = static_cast<double> (p + 1) / 4.0;
        for (int k = -halfSpan + 1; k <= halfSpan; ++k)
        {
            const auto x = k - fraction;
            const auto r = x / halfSpan;
            phases[p][static_cast<size_t> (k + halfSpan - 1)] =
                std::sin (std::numbers::pi * x) / (std::numbers::pi * x) * besselI0 (beta * std::sqrt (1.0 - r * r)) /
                besselI0 (beta);
        }
    }

    const auto length = static_cast<long> (signal.size());
    double peak = 0.0;
    const auto end = static_cast<long> (std::min (to, signal.size()));
    for (auto m = static_cast<long> (from); m < end; ++m)
    {
        peak = std::max (peak, static_cast<double> (std::abs (signal[static_cast<size_t> (m)])));
        for (const auto& taps : phases)
        {
            double sum = 0.0;
            for (int k = std::max (-halfSpan + 1, static_cast<int> (-m)); k <= halfSpan && m + k < length; ++k)
                sum += taps[static_cast<size_t> (k + halfSpan - 1)] * signal[static_cast<size_t> (m + k)];
            peak = std::max (peak, std::abs (sum));
        }
    }
    return peak;
}

inline double truePeakDb (const std::vector<float>& signal, size_t from = 0, size_t to = SIZE_MAX)
{
    return 20.0 * std::log10 (std::max (truePeak (signal, from, to), 1e-12));
}
} // namespace hx::test
