#include "engine/Module.h"
#include "engine/VectorKernels.h"
#include "support/NamedCases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

// The compressors' run loops exist as an SSE2 kernel and, on machines that have it, an AVX2 one;
// the start-up choice between them must never change a sample. Each case runs one station over
// the same stereo material with either kernel and compares the outputs bit for bit. The loops also
// keep their recursions free of the flush to zero and work a run again where it was needed: after
// a long silence every state must still be an exact zero or above the flush floor.

namespace
{
constexpr double sampleRate = 192000.0; // the rate of 4x oversampling at 48 kHz

struct KernelCase
{
    const char* name;
    int station;
    int model;
    int emphRoute; // -1: emphasis off
    float blend;
};

/** Loud bursts over a quiet bed, different per channel, so that every part of the curves (below,
    in and above the knee; under the upward floor) and both attack and release are reached. */
std::vector<float> programme (int channel, int numSamples)
{
    std::vector<float> samples (static_cast<size_t> (numSamples));
    for (int i = 0; i < numSamples; ++i)
    {
        const auto t = i / sampleRate;
        const auto envelope = std::fmod (t, 0.05) < 0.02 ? 0.9 : (std::fmod (t, 0.2) < 0.1 ? 0.05 : 0.001);
        samples[static_cast<size_t> (i)] =
            static_cast<float> (envelope * std::sin (2.0 * M_PI * (110.0 + 37.0 * channel) * t + channel));
    }
    return samples;
}

/** The output samples of both channels, then the station's running values in double precision: a
    difference of a unit in the last place of a double mostly vanishes when the output is rounded to
    float, but it stays in the states. */
struct Rendered
{
    std::vector<float> samples;
    std::vector<double> states;
};

Rendered render (const KernelCase& c, hx::VectorKernels kernels)
{
    hx::ModuleParams params;
    params.model = c.model;
    params.peakRmsBlend = c.blend;
    params.threshDb = -24.0f;
    params.upFloorDb = -50.0f;
    if (c.emphRoute >= 0)
    {
        params.emphOn = true;
        params.emphScope = 0;
        params.emphRoute = c.emphRoute;
        params.eq.bands[0] = { 1, 200.0f, 6.0f, 0.7f, true };
        params.eq.musicalOn = true;
    }

    hx::useVectorKernels (kernels);
    hx::Module module;
    module.station = c.station;
    module.prepare (sampleRate, 700, 2);
    module.setParams (params);

    constexpr int total = 19200, block = 700; // a block that is no multiple of the run or the lanes
    std::vector<float> left = programme (0, total), right = programme (1, total);
    for (int start = 0; start < total; start += block)
    {
        float* channels[] { left.data() + start, right.data() + start };
        module.process (channels, 2, std::min (block, total - start));
    }
    hx::useVectorKernels (hx::VectorKernels::widest);

    left.insert (left.end(), right.begin(), right.end());
    return { left,
             { module.grHold, module.grSlow, module.grSmooth, module.upGainDb, module.meanSquare[0],
               module.meanSquare[1], module.prevGain[0], static_cast<double> (module.grDb) } };
}

class DynamicsKernels : public testing::TestWithParam<KernelCase>
{
};

TEST_P (DynamicsKernels, GiveTheSameSamples)
{
    const auto& c = GetParam();
    const auto widest = render (c, hx::VectorKernels::widest);
    const auto baseline = render (c, hx::VectorKernels::baseline);
    ASSERT_EQ (widest.samples.size(), baseline.samples.size());
    EXPECT_EQ (std::memcmp (widest.samples.data(), baseline.samples.data(), widest.samples.size() * sizeof (float)), 0)
        << c.name;
    EXPECT_EQ (std::memcmp (widest.states.data(), baseline.states.data(), widest.states.size() * sizeof (double)), 0)
        << c.name;
}

TEST_P (DynamicsKernels, SettleToExactZerosInSilence)
{
    const auto& c = GetParam();
    for (const auto kernels : { hx::VectorKernels::widest, hx::VectorKernels::baseline })
    {
        hx::useVectorKernels (kernels);
        hx::ModuleParams params;
        params.model = c.model;
        params.peakRmsBlend = c.blend;
        params.threshDb = -30.0f;
        params.releaseMs = 5.0f;
        hx::Module module;
        module.station = c.station;
        module.prepare (sampleRate, 512, 2);
        module.setParams (params);

        // A loud burst, then seconds of silence in which every decaying state passes the floor.
        std::vector<float> left (512), right (512);
        for (int block = 0; block < 3000; ++block)
        {
            for (int i = 0; i < 512; ++i)
                left[static_cast<size_t> (i)] = right[static_cast<size_t> (i)] =
                    block < 20 ? 0.9f * static_cast<float> (std::sin (0.05 * i)) : 0.0f;
            float* channels[] { left.data(), right.data() };
            module.process (channels, 2, 512);

            for (const auto state : { module.grSlow, module.grSmooth, module.meanSquare[0],
                                      module.meanSquare[1] })
                ASSERT_TRUE (state == 0.0 || std::abs (state) >= 1e-30) << c.name << ", block " << block << ": " << state;
        }
        EXPECT_EQ (module.grSmooth, 0.0) << c.name;
        EXPECT_EQ (module.meanSquare[0], 0.0) << c.name;
    }
    hx::useVectorKernels (hx::VectorKernels::widest);
}

INSTANTIATE_TEST_SUITE_P (Stations,
                          DynamicsKernels,
                          testing::Values (KernelCase { "CleanVca", 0, 0, -1, 0.15f },
                                           KernelCase { "SmoothBusDetectorEq", 1, 1, 1, 0.75f },
                                           KernelCase { "OptoAudioEq", 1, 3, 2, 0.4f },
                                           KernelCase { "PeakOnly", 0, 0, -1, 0.0f },
                                           KernelCase { "Lift", 2, 0, -1, 1.0f },
                                           KernelCase { "ParallelAudioEq", 2, 1, 2, 0.5f },
                                           KernelCase { "Inflate", 2, 2, -1, 0.0f },
                                           KernelCase { "InflateDetectorEq", 2, 2, 1, 0.3f }),
                          hx::test::caseName<KernelCase>);
} // namespace
