#include "engine/RealFft.h"
#include "support/NamedCases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace
{
using hx::test::PrintTo;

constexpr double pi = 3.141592653589793;

/** |X[k]| for k = 0 .. N/2 by the definition, in double: the sum of x[n] e^(-2 pi i k n / N). */
std::vector<double> plainDft (const std::vector<float>& x)
{
    const auto size = x.size();
    std::vector<double> cosines (size), sines (size);
    for (size_t m = 0; m < size; ++m)
    {
        cosines[m] = std::cos (2.0 * pi * static_cast<double> (m) / static_cast<double> (size));
        sines[m] = std::sin (2.0 * pi * static_cast<double> (m) / static_cast<double> (size));
    }
    std::vector<double> magnitudes (size / 2 + 1);
    for (size_t k = 0; k <= size / 2; ++k)
    {
        double re = 0.0, im = 0.0;
        for (size_t n = 0; n < size; ++n)
        {
            const auto m = (k * n) % size;
            re += x[n] * cosines[m];
            im -= x[n] * sines[m];
        }
        magnitudes[k] = std::hypot (re, im);
    }
    return magnitudes;
}

struct FftCase
{
    const char* name;
    int order;
    std::function<double (int n, int size)> signal;
};

double noise (int n, int)
{
    // The same sequence for every size: a fresh seeded generator advanced to n would be slow, so
    // this hashes the index instead.
    auto h = static_cast<std::uint32_t> (n) * 2654435761u;
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    return static_cast<double> (h) / 4294967295.0 * 2.0 - 1.0;
}

class RealFftAgainstDft : public testing::TestWithParam<FftCase>
{
};

// Float rounding through log2 (N) stages: each bin may be off by a few float epsilons times the
// signal's energy (its L2 norm), which bounds every bin's magnitude divided by sqrt (N).
TEST_P (RealFftAgainstDft, EveryBinMatchesTheDefinitionWithinFloatRounding)
{
    const auto& c = GetParam();
    const auto size = 1 << c.order;
    std::vector<float> x (static_cast<size_t> (size));
    double norm = 0.0;
    for (int n = 0; n < size; ++n)
    {
        x[static_cast<size_t> (n)] = static_cast<float> (c.signal (n, size));
        norm += static_cast<double> (x[static_cast<size_t> (n)]) * x[static_cast<size_t> (n)];
    }
    norm = std::sqrt (norm);

    hx::RealFft fft (c.order);
    ASSERT_EQ (fft.getSize(), size);
    std::vector<float> magnitudes (static_cast<size_t> (size / 2 + 1), -1.0f);
    fft.magnitudes (x.data(), magnitudes.data());

    const auto expected = plainDft (x);
    const auto tolerance = 4.0e-7 * c.order * norm + 1.0e-30;
    for (size_t k = 0; k < expected.size(); ++k)
        ASSERT_NEAR (magnitudes[k], expected[k], tolerance) << c.name << ", bin " << k << " of " << size;
}

INSTANTIATE_TEST_SUITE_P (
    SizesAndSignals,
    RealFftAgainstDft,
    testing::Values (
        FftCase { "Impulse4", 2, [] (int n, int) { return n == 0 ? 1.0 : 0.0; } },
        FftCase { "DelayedImpulse8", 3, [] (int n, int) { return n == 3 ? 1.0 : 0.0; } },
        FftCase { "Dc16", 4, [] (int, int) { return 0.5; } },
        FftCase { "Nyquist16", 4, [] (int n, int) { return n % 2 == 0 ? 1.0 : -1.0; } },
        FftCase { "Noise32", 5, noise },
        FftCase { "CosineOnBin5Of64", 6, [] (int n, int size) { return std::cos (2.0 * pi * 5.0 * n / size); } },
        FftCase { "SineBetweenBins256",
                  8,
                  [] (int n, int size) { return std::sin (2.0 * pi * 17.3 * n / size + 0.4); } },
        FftCase { "Noise1024", 10, noise },
        FftCase { "TwoTonesAndNoise2048",
                  11,
                  [] (int n, int size)
                  {
                      return 0.7 * std::sin (2.0 * pi * 41.25 * n / size) +
                             0.01 * std::cos (2.0 * pi * 700.0 * n / size) + 1e-3 * noise (n, size);
                  } },
        FftCase { "Noise8192", 13, noise },
        FftCase { "QuietSineBetweenBins8192",
                  13,
                  [] (int n, int size) { return 1e-4 * std::sin (2.0 * pi * 1234.5 * n / size); } }),
    hx::test::caseName<FftCase>);
} // namespace
