#include "engine/Module.h"

#include "support/NamedCases.h"
#include "support/SampleCompare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace
{
using hx::test::caseName;
constexpr double pi = std::numbers::pi;
constexpr double defaultRate = 48000.0;
constexpr int saturationStation = 3;

enum Model
{
    silk,
    glass,
    iron,
    valve,
    pentode,
    fold,
    diode,
    kernel,
    hard
};

std::string modelName (int model)
{
    static const char* const names[] { "Silk", "Glass", "Iron", "Valve", "Pentode", "Fold", "Diode", "Kernel", "Hard" };
    if (model < silk)
        return "BelowRange";
    if (model > hard)
        return "AboveRange";
    return names[model];
}

std::string modelCaseName (const testing::TestParamInfo<int>& info)
{
    return modelName (info.param);
}

using hx::test::PrintTo;

/** One prepared saturation station. With the frame's output gain at 0 dB and the auto stage off,
    what comes out is the station's own processing. */
struct Saturator
{
    hx::Module module;
    hx::ModuleParams params;

    Saturator (int model, double driveDb, double sampleRate = defaultRate, int channels = 1)
    {
        module.station = saturationStation;
        module.prepare (sampleRate, 4096, channels);
        params.model = model;
        params.driveDb = static_cast<float> (driveDb);
        apply();
    }

    void apply() { module.setParams (params); }

    /** Two channels in blocks of blockSize. */
    void runStereo (std::vector<float>& left, std::vector<float>& right, int blockSize = 4096)
    {
        for (size_t start = 0; start < left.size(); start += static_cast<size_t> (blockSize))
        {
            float* channels[] { left.data() + start, right.data() + start };
            const auto length = std::min (left.size() - start, static_cast<size_t> (blockSize));
            module.process (channels, 2, static_cast<int> (length));
        }
    }

    /** Mono, in blocks of blockSize. */
    std::vector<float> run (std::vector<float> signal, int blockSize = 512)
    {
        for (size_t start = 0; start < signal.size(); start += static_cast<size_t> (blockSize))
        {
            float* channels[] { signal.data() + start };
            const auto length = std::min (signal.size() - start, static_cast<size_t> (blockSize));
            module.process (channels, 1, static_cast<int> (length));
        }
        return signal;
    }
};

std::vector<float> sine (double frequencyHz, double sampleRate, double seconds, double amplitude)
{
    std::vector<float> samples (static_cast<size_t> (seconds * sampleRate));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] =
            static_cast<float> (amplitude * std::sin (2.0 * pi * frequencyHz * static_cast<double> (i) / sampleRate));
    return samples;
}

std::vector<float> seededNoise (size_t length, double amplitude, unsigned seed)
{
    std::mt19937 generator { seed };
    std::uniform_real_distribution<double> uniform { -amplitude, amplitude };
    std::vector<float> samples (length);
    for (auto& sample : samples)
        sample = static_cast<float> (uniform (generator));
    return samples;
}

/** Loud programme-like material: a sine under noise, so every envelope and filter state moves. */
std::vector<float> loudMaterial (size_t length, unsigned seed = 7)
{
    auto samples = seededNoise (length, 0.6, seed);
    for (size_t i = 0; i < length; ++i)
        samples[i] += static_cast<float> (0.7 * std::sin (2.0 * pi * 110.0 * static_cast<double> (i) / defaultRate));
    return samples;
}

/** Amplitude of one frequency over [from, from + count): exact when the window holds whole periods. */
double amplitudeAt (const std::vector<float>& signal, size_t from, size_t count, double frequencyHz, double sampleRate)
{
    std::complex<double> sum;
    for (size_t i = 0; i < count; ++i)
        sum += static_cast<double> (signal[from + i]) *
               std::polar (1.0, -2.0 * pi * frequencyHz * static_cast<double> (i) / sampleRate);
    return 2.0 * std::abs (sum) / static_cast<double> (count);
}

/** Harmonic k over the fundamental, over the second half of a signal of whole periods. */
double harmonicRatio (const std::vector<float>& signal, int k, double fundamentalHz, double sampleRate)
{
    const auto half = signal.size() / 2;
    return amplitudeAt (signal, half, half, k * fundamentalHz, sampleRate) /
           amplitudeAt (signal, half, half, fundamentalHz, sampleRate);
}

/** Total harmonic distortion (harmonics 2 to 15 below Nyquist) over the second half of the signal. */
double totalHarmonicDistortion (const std::vector<float>& signal, double fundamentalHz, double sampleRate)
{
    double sum = 0.0;
    for (int k = 2; k <= 15 && k * fundamentalHz < sampleRate / 2.0; ++k)
        sum += std::pow (harmonicRatio (signal, k, fundamentalHz, sampleRate), 2.0);
    return std::sqrt (sum);
}

using hx::test::identical;

double ratioDb (double ratio)
{
    return 20.0 * std::log10 (ratio);
}

//==============================================================================
// Reference curves, written out plainly and independently of the engine.

constexpr double coreBoost = 3.9810717055349722; // 10^0.6: "Iron" drives its low end 12 dB harder

double kernelReference (double x, double u)
{
    const auto v = std::tanh (x);
    const auto t2 = 2 * v * v - 1, t3 = 4 * v * v * v - 3 * v, t4 = 8 * std::pow (v, 4) - 8 * v * v + 1;
    const auto t5 = 16 * std::pow (v, 5) - 20 * v * v * v + 5 * v;
    return v + 0.22 * u * t3 + 0.16 * u * u * t2 + 0.05 * std::pow (u, 3) * t4 + 0.1 * std::pow (u, 4) * t5;
}

/** The memoryless curve f of each model ("Kernel" at full envelope). */
double referenceCurve (int model, double x)
{
    switch (model)
    {
        case glass:
            return x <= -1.0 ? -2.0 / 3.0 : x >= 1.0 ? 2.0 / 3.0 : x - x * x * x / 3.0;
        case iron:
            return x / std::sqrt (1.0 + x * x);
        case valve:
            return x >= 0.0 ? std::tanh (x) : std::tanh (1.4 * x) / 1.4;
        case pentode:
            return std::tanh (1.6 * (x >= 0.0 ? 1.0 : 1.18) * x) / 1.6;
        case fold:
            return std::sin (2.6 * std::tanh (0.6 * x));
        case diode:
            return x >= 0.0 ? 1.0 - std::exp (-x) : -1.6 * (1.0 - std::exp (x / 1.6));
        case kernel:
            return kernelReference (x, 1.0);
        case hard:
            return std::clamp (x, -1.0, 1.0);
        default:
            return std::tanh (x);
    }
}

//==============================================================================
// The curve stage

struct CurveCase
{
    const char* name;
    int model;
    float input;        // exactly representable, so the expected value is computed from the same number
    double curveOutput; // what the curve stage settles on for this constant input
};

class ShaperCurve : public testing::TestWithParam<CurveCase>
{
};

// A constant input is the simplest probe of the curve stage: the anti-aliased curves take their
// midpoint branch, the followers and the core settle, and what the DC blocker is fed (its input
// state) is the curve's output. The blocker then takes the constant out.
TEST_P (ShaperCurve, ConstantInputSettlesOnTheCurveAndIsThenBlocked)
{
    const auto& c = GetParam();
    Saturator saturator (c.model, 0.0);
    const auto output = saturator.run (std::vector<float> (static_cast<size_t> (defaultRate), c.input));

    // Iron's core filters and Kernel's envelope settle to rounding; the other curves are exact.
    EXPECT_NEAR (saturator.module.prevInput[0], c.curveOutput, 1e-12);
    // One second is 63 time constants of the 10 Hz blocker: e^-63 of the step is left.
    EXPECT_LT (std::abs (output.back()), 1e-9) << "the blocker leaves no constant";
}

INSTANTIATE_TEST_SUITE_P (
    EveryModel,
    ShaperCurve,
    testing::Values (CurveCase { "Silk", silk, 0.5f, std::tanh (0.5) },
                     CurveCase { "GlassInside", glass, -0.5f, -0.5 + 0.125 / 3.0 },
                     CurveCase { "GlassBeyondTheKnee", glass, -1.5f, -2.0 / 3.0 },
                     // At DC the core drives B times harder and its inverse divides by B again.
                     CurveCase { "IronAtDc", iron, 0.25f, referenceCurve (iron, 0.25 * coreBoost) / coreBoost },
                     CurveCase { "ValvePositive", valve, 0.75f, std::tanh (0.75) },
                     CurveCase { "ValveNegativeFlattensSooner", valve, -0.75f, std::tanh (-1.05) / 1.4 },
                     CurveCase { "PentodePositive", pentode, 0.5f, std::tanh (0.8) / 1.6 },
                     CurveCase { "PentodeNegative", pentode, -0.5f, std::tanh (-0.944) / 1.6 },
                     CurveCase { "FoldPastItsTurn", fold, 2.0f, std::sin (2.6 * std::tanh (1.2)) },
                     CurveCase { "DiodeForward", diode, 0.75f, 1.0 - std::exp (-0.75) },
                     CurveCase { "DiodeReverse", diode, -2.0f, -1.6 * (1.0 - std::exp (-1.25)) },
                     CurveCase { "KernelFullEnvelope", kernel, 2.0f, kernelReference (2.0, 1.0) },
                     CurveCase { "KernelPartEnvelope", kernel, -0.375f, kernelReference (-0.375, 0.375) },
                     CurveCase { "HardInside", hard, -0.25f, -0.25 },
                     CurveCase { "HardClipped", hard, 1.5f, 1.0 },
                     CurveCase { "BelowRangeIsSilk", -1, 0.5f, std::tanh (0.5) },
                     CurveCase { "AboveRangeIsHard", 9, 1.5f, 1.0 }),
    caseName<CurveCase>);

struct RateCase
{
    const char* name;
    double sampleRate;
};

class ShaperBlocker : public testing::TestWithParam<RateCase>
{
};

// The blocker's pole 1 − 2π·10/rate decays like e^(−2π·10·t), a shade faster: by under 0.3 % at 50 ms
// and 44.1 kHz, the lowest rate here.
TEST_P (ShaperBlocker, HasItsTenHertzCornerAtAnyRate)
{
    const auto rate = GetParam().sampleRate;
    Saturator saturator (hard, 0.0, rate);
    const auto output = saturator.run (std::vector<float> (static_cast<size_t> (0.05 * rate) + 1, 0.5f));
    EXPECT_NEAR (output.back() / 0.5, std::exp (-2.0 * pi * 10.0 * 0.05), 0.003 * std::exp (-pi));
}

INSTANTIATE_TEST_SUITE_P (Rates,
                          ShaperBlocker,
                          testing::Values (RateCase { "At44k1", 44100.0 },
                                           RateCase { "At96k", 96000.0 },
                                           RateCase { "At768kWhichIs48kTimes16", 768000.0 }),
                          caseName<RateCase>);

//==============================================================================
// Anti-aliasing

class ShaperAntiAliasing : public testing::TestWithParam<int>
{
};

// The anti-aliased curve is the curve averaged over each step of the input. For an input that moves
// slowly that average sits on the curve at the step's midpoint: within Δ²·max|f''|/24 on a smooth
// piece (|f''| ≤ 2 for these curves) and within Δ/8 where a step crosses one of Hard's corners. A
// wrong antiderivative misses by percent; taking f at the newest input instead of the midpoint misses
// by Δ/2.
TEST_P (ShaperAntiAliasing, FollowsTheCurveAtTheMidpointOfEachStep)
{
    const auto model = GetParam();
    const auto curveModel = std::min (model, static_cast<int> (hard));
    Saturator saturator (model, 12.0);
    auto& m = saturator.module;
    const auto input = sine (1.0, defaultRate, 1.0, 0.75); // driven to ±3 (±12 inside Iron's core)

    double previous = 0.0;
    for (size_t i = 0; i < input.size(); ++i)
    {
        const auto coreOutBefore = m.coreOut[0];
        float sample = input[i];
        float* channels[] { &sample };
        m.process (channels, 1, 1);

        const auto x = m.adaaPrev[0];
        auto y = m.prevInput[0];
        if (model == iron) // undo the core's inverse to see the curve's own output
            y = y * m.coreNorm + (m.coreBoost - 1.0) * m.coreCoef * coreOutBefore;

        const auto step = std::abs (x - previous);
        const auto low = std::min (x, previous), high = std::max (x, previous);
        const auto crossesCorner = curveModel == hard && ((low < 1.0 && high > 1.0) || (low < -1.0 && high > -1.0));
        const auto tolerance = (crossesCorner ? step / 8.0 : step * step / 12.0) + 1e-10; // + the quotient's rounding
        const auto expected = referenceCurve (curveModel, (x + previous) / 2.0);
        ASSERT_NEAR (y, expected, tolerance) << modelName (model) << " at sample " << i << ", input " << x;
        previous = x;
    }
}

INSTANTIATE_TEST_SUITE_P (AntiAliasedModels,
                          ShaperAntiAliasing,
                          testing::Values (glass, iron, diode, hard, 9),
                          modelCaseName);

// The curve's memory of the previous input is kept by every model, so a switch to an anti-aliased
// model mid-phrase averages over one ordinary step, not from a stale or zero input: no click.
TEST (ShaperModelSwitch, ToAnAntiAliasedModelCarriesOnWithoutAClick)
{
    Saturator saturator (silk, 12.0);
    const auto input = sine (2.0, defaultRate, 0.375, 0.75); // ends near the negative peak, driven to −3
    saturator.run (std::vector<float> (input.begin(), input.end() - 1));

    saturator.params.model = hard;
    saturator.apply();
    saturator.run ({ input.back() });
    EXPECT_NEAR (saturator.module.prevInput[0], -1.0, 1e-12) << "the curve stage of the first Hard sample";
}

/** Alias energy over fundamental energy, dB, for a tone of `bin` whole cycles in the last `window`
    samples: every harmonic lands exactly on a bin, those below Nyquist on multiples of `bin`, the
    folded ones (bin is odd and the window a power of two) elsewhere. */
double aliasToFundamentalDb (const std::vector<float>& signal, size_t window, int bin)
{
    const auto from = signal.size() - window;
    const auto count = static_cast<double> (window);
    double total = 0.0, sum = 0.0;
    for (size_t i = from; i < signal.size(); ++i)
    {
        total += static_cast<double> (signal[i]) * signal[i];
        sum += signal[i];
    }
    const auto energyAt = [&] (int k)
    { return std::pow (amplitudeAt (signal, from, window, k * bin, count), 2.0) / 2.0 * count; };
    double harmonics = 0.0;
    for (int k = 1; k * bin < static_cast<int> (window / 2); ++k)
        harmonics += energyAt (k);
    return 10.0 * std::log10 ((total - sum * sum / count - harmonics) / energyAt (1));
}

class ShaperAliasing : public testing::TestWithParam<int>
{
};

// A 4.5 kHz tone driven 12 dB into the curve at 48 kHz with no oversampling: the harmonics above
// Nyquist fold back. The same curve applied plainly is computed here for comparison. Measured: 9 dB
// less aliasing for each model; a plain curve would give 0 dB.
TEST_P (ShaperAliasing, AliasesLessThanThePlainCurveOnAHighTone)
{
    const auto model = GetParam();
    constexpr size_t window = 8192;
    constexpr int bin = 769; // odd: no folded harmonic lands on an unfolded one
    const auto drive = std::pow (10.0, 12.0 / 20.0);
    const auto input = sine (bin * defaultRate / window, defaultRate, 3.0 * window / defaultRate, 0.9);

    Saturator saturator (model, 12.0);
    const auto antiAliased = saturator.run (input);
    std::vector<float> plain (input.size());
    for (size_t i = 0; i < input.size(); ++i)
        plain[i] = static_cast<float> (referenceCurve (model, input[i] * drive));

    const auto antiAliasedDb = aliasToFundamentalDb (antiAliased, window, bin);
    const auto plainDb = aliasToFundamentalDb (plain, window, bin);
    EXPECT_LT (antiAliasedDb, plainDb - 6.0)
        << modelName (model) << ": " << antiAliasedDb << " dB against " << plainDb << " dB";
}

INSTANTIATE_TEST_SUITE_P (PiecewiseModels, ShaperAliasing, testing::Values (glass, diode, hard), modelCaseName);

//==============================================================================
// The models' character

// The drive's inverse comes back as the output trim, so a signal clipped at 1 inside the curve
// leaves at 1/4. The 10 Hz blocker tilts each flat top of the 1 kHz square-like wave by about
// 2π·10 Hz × 0.5 ms = 3 %, which lifts the peak by up to half of that.
TEST (ShaperHard, FullScaleSineAtPlus12dBPeaksAtTheInverseOfTheDrive)
{
    Saturator saturator (hard, 12.0);
    const auto output = saturator.run (sine (1000.0, defaultRate, 0.5, 1.0));
    const auto [low, high] = std::minmax_element (output.begin() + output.size() / 2, output.end());
    const auto expected = std::pow (10.0, -12.0 / 20.0);
    for (const auto peak : { static_cast<double> (*high), -static_cast<double> (*low) })
    {
        EXPECT_GE (peak, expected * 0.999);
        EXPECT_LE (peak, expected * 1.016);
    }
}

// x − x³/3 on a sine a·sin θ gives (a − a³/4)·sin θ + (a³/12)·sin 3θ and nothing else; averaging
// over each step keeps it a cubic. At 192 kHz the averaging changes the ratio by 0.05 %.
TEST (ShaperGlass, BelowClippingAddsOnlyTheThirdHarmonic)
{
    constexpr double rate = 192000.0, amplitude = 0.9;
    Saturator saturator (glass, 0.0, rate);
    const auto output = saturator.run (sine (1000.0, rate, 1.0, amplitude));

    const auto expectedThird = (amplitude * amplitude * amplitude / 12.0) / (amplitude - std::pow (amplitude, 3) / 4.0);
    EXPECT_NEAR (harmonicRatio (output, 3, 1000.0, rate), expectedThird, 0.002 * expectedThird);
    for (const int k : { 2, 4, 5, 6, 7, 9 })
        EXPECT_LT (harmonicRatio (output, k, 1000.0, rate), 1e-6)
            << "harmonic " << k << " (float output rounding only)";
}

// The core pre-emphasis drives 50 Hz about 11 dB harder than 1 kHz, so the same level distorts
// more low down. Measured at this level: 22 % against 4.6 %; without the core both would match.
TEST (ShaperIron, DistortsFiftyHertzMoreThanOneKilohertz)
{
    Saturator low (iron, 0.0), high (iron, 0.0);
    const auto lowThd = totalHarmonicDistortion (low.run (sine (50.0, defaultRate, 2.0, 0.5)), 50.0, defaultRate);
    const auto highThd = totalHarmonicDistortion (high.run (sine (1000.0, defaultRate, 2.0, 0.5)), 1000.0, defaultRate);
    EXPECT_GT (lowThd, 2.0 * highThd) << "50 Hz " << lowThd << ", 1 kHz " << highThd;
}

struct ToneCase
{
    const char* name;
    double frequencyHz;
    double sampleRate;
};

class ShaperIronSmallSignal : public testing::TestWithParam<ToneCase>
{
};

// At −60 dBFS the curve is a straight line, so what is left is linear: the core's pre-emphasis and its
// inverse (which must cancel, or the bass would come up by as much as 12 dB), the averaging over each
// step (|cos(ω/2)|, as for every anti-aliased model) and the 10 Hz blocker. The curve's own bend at
// this level is under 1e-4 dB.
TEST_P (ShaperIronSmallSignal, HasNoBassBoost)
{
    const auto [name, frequencyHz, rate] = GetParam();
    Saturator saturator (iron, 0.0, rate);
    const auto output = saturator.run (sine (frequencyHz, rate, 2.0, 1e-3));
    const auto half = output.size() / 2;
    const auto gainDb = ratioDb (amplitudeAt (output, half, half, frequencyHz, rate) / 1e-3);

    const auto w = 2.0 * pi * frequencyHz / rate;
    const auto r = 1.0 - 2.0 * pi * 10.0 / rate;
    const auto z = std::polar (1.0, -w);
    const auto expectedDb = ratioDb (std::abs ((1.0 - z) / (1.0 - r * z)) * std::cos (w / 2.0));
    EXPECT_NEAR (gainDb, expectedDb, 0.001) << name;
}

INSTANTIATE_TEST_SUITE_P (AcrossTheCore,
                          ShaperIronSmallSignal,
                          testing::Values (ToneCase { "At20Hz", 20.0, defaultRate },
                                           ToneCase { "At50Hz", 50.0, defaultRate },
                                           ToneCase { "At180HzTheCorner", 180.0, defaultRate },
                                           ToneCase { "At1kHz", 1000.0, defaultRate },
                                           ToneCase { "At10kHz", 10000.0, defaultRate },
                                           ToneCase { "At50HzAt192k", 50.0, 192000.0 }),
                          caseName<ToneCase>);

// Valve's negative half flattens at 1/1.4 while the positive one reaches 1, so even with no bias it
// makes a second harmonic that a symmetric curve cannot, and an offset, which the blocker removes.
TEST (ShaperValve, IsAsymmetricWithoutBiasAndTheBlockerTakesItsOffset)
{
    constexpr double frequencyHz = 100.0, amplitude = 0.9, driveDb = 12.0;
    const auto input = sine (frequencyHz, defaultRate, 2.0, amplitude);
    Saturator valveStation (valve, driveDb), silkStation (silk, driveDb);
    const auto valveOut = valveStation.run (input);
    const auto silkOut = silkStation.run (input);

    EXPECT_GT (harmonicRatio (valveOut, 2, frequencyHz, defaultRate), 0.01);
    EXPECT_LT (harmonicRatio (silkOut, 2, frequencyHz, defaultRate), 1e-6) << "float rounding only";

    // The offset the curve itself makes over one period, as the trimmed output would carry it.
    const auto trim = std::pow (10.0, -driveDb / 20.0);
    const auto period = static_cast<size_t> (defaultRate / frequencyHz);
    double curveOffset = 0.0, outputOffset = 0.0;
    for (size_t i = 0; i < period; ++i)
        curveOffset += referenceCurve (valve, input[i] * std::pow (10.0, driveDb / 20.0)) * trim / period;
    for (auto i = valveOut.size() - period; i < valveOut.size(); ++i)
        outputOffset += valveOut[i] / static_cast<double> (period);
    EXPECT_GT (std::abs (curveOffset), 0.01) << "the curve makes an offset";
    EXPECT_LT (std::abs (outputOffset), 1e-4 * std::abs (curveOffset)) << "the blocker has taken it out";
}

// With asymmetry the working point walks negative as the level rises: more second harmonic than
// without, and more the louder it gets. Measured: 12 to 14 dB more than without bias at each level,
// rising by 35 dB from 0.1 to 1.
TEST (ShaperValve, AsymmetryAddsEvenHarmonicsThatFollowTheLevel)
{
    const auto secondHarmonicDb = [] (double amplitude, float asymmetry)
    {
        Saturator saturator (valve, 0.0);
        saturator.params.asymmetry = asymmetry;
        saturator.apply();
        return ratioDb (
            harmonicRatio (saturator.run (sine (1000.0, defaultRate, 2.0, amplitude)), 2, 1000.0, defaultRate));
    };

    for (const auto amplitude : { 0.1, 0.5, 1.0 })
        EXPECT_GT (secondHarmonicDb (amplitude, 1.0f), secondHarmonicDb (amplitude, 0.0f) + 6.0)
            << "level " << amplitude;
    EXPECT_GT (secondHarmonicDb (1.0, 1.0f), secondHarmonicDb (0.1, 1.0f) + 20.0);
}

// A fixed curve's second harmonic grows, at low level, by one dB per dB of level: 40 dB over the
// 40 dB here. Kernel weighs its even polynomials by the envelope's square as well. Measured: 94 dB.
TEST (ShaperKernel, SecondHarmonicGrowsFasterThanAFixedCurveCould)
{
    const auto secondHarmonicDb = [] (double amplitude)
    {
        Saturator saturator (kernel, 0.0);
        return ratioDb (
            harmonicRatio (saturator.run (sine (1000.0, defaultRate, 2.0, amplitude)), 2, 1000.0, defaultRate));
    };
    const auto quietDb = secondHarmonicDb (0.01), loudDb = secondHarmonicDb (1.0);
    EXPECT_GT (loudDb, -30.0) << "loud, the second harmonic is plain to hear";
    EXPECT_GT (loudDb - quietDb, 60.0) << "quiet " << quietDb << " dB, loud " << loudDb << " dB";
}

//==============================================================================
// Station emphasis

// The pair colours what the curve hears and restores the tone afterwards. A saturator has no
// detector, so "Detector only" colours the audio path like "Audio path"; "Whole rack" leaves the
// station alone (the chain applies that pair).
TEST (ShaperEmphasis, ColoursTheCurvesInputAndRestoresTheTone)
{
    const auto withEmphasis = [] (bool on, int route, int scope, float amplitude)
    {
        Saturator saturator (hard, 12.0);
        saturator.params.emphOn = on;
        saturator.params.emphRoute = route;
        saturator.params.emphScope = scope;
        saturator.params.eq.bands[0] = { 1, 2000.0f, 12.0f, 0.7f, true }; // a +12 dB bell at 2 kHz
        saturator.apply();
        auto input = seededNoise (24000, amplitude, 3);
        return saturator.run (input);
    };

    const auto loudPlain = withEmphasis (false, 2, 0, 0.5f);
    const auto loudAudio = withEmphasis (true, 2, 0, 0.5f);
    EXPECT_TRUE (identical (withEmphasis (true, 1, 0, 0.5f), loudAudio)) << "detector-only acts on the audio";
    EXPECT_TRUE (identical (withEmphasis (true, 2, 1, 0.5f), loudPlain)) << "the rack's pair is not the station's";
    EXPECT_TRUE (identical (withEmphasis (true, 0, 0, 0.5f), loudPlain)) << "route Off";
    EXPECT_FALSE (identical (loudAudio, loudPlain)) << "the boosted band clips harder";

    // Quiet enough that Hard stays below its corners even with the boost: everything between the pair
    // is linear, so the pair cancels to rounding.
    const auto quietPlain = withEmphasis (false, 2, 0, 0.02f);
    const auto quietAudio = withEmphasis (true, 2, 0, 0.02f);
    for (size_t i = 0; i < quietPlain.size(); ++i)
        ASSERT_NEAR (quietAudio[i], quietPlain[i], 1e-7) << "sample " << i; // a few float roundings of 0.02
}

//==============================================================================
// Every model: state, blocks, channels, hostile levels

class ShaperEveryModel : public testing::TestWithParam<int>
{
protected:
    /** Bias walk engaged (Valve, Pentode) and the station's pair in the path, so every state moves. */
    static Saturator makeSaturator (int model, int channels = 1)
    {
        Saturator saturator (model, 12.0, defaultRate, channels);
        saturator.params.asymmetry = 0.7f;
        saturator.params.emphOn = true;
        saturator.params.emphScope = 0;
        saturator.params.eq.bands[0] = { 2, 150.0f, 6.0f, 0.7f, true }; // low shelf
        saturator.apply();
        return saturator;
    }
};

// Every state is per sample, so the block size cannot matter; at unity output gain the frame adds no
// per-block arithmetic either, so the outputs are identical.
TEST_P (ShaperEveryModel, BlockSizeDoesNotChangeTheOutput)
{
    const auto input = loudMaterial (20000);
    auto reference = makeSaturator (GetParam());
    const auto expected = reference.run (input, 4096);
    for (const int blockSize : { 1, 7, 64, 511 })
    {
        auto saturator = makeSaturator (GetParam());
        EXPECT_TRUE (identical (saturator.run (input, blockSize), expected))
            << modelName (GetParam()) << ", blocks of " << blockSize;
    }
}

TEST_P (ShaperEveryModel, StereoChannelsKeepTheirOwnState)
{
    const auto left = loudMaterial (12000, 1), right = loudMaterial (12000, 2);
    auto stereo = makeSaturator (GetParam(), 2);
    auto l = left, r = right;
    stereo.runStereo (l, r);

    auto monoLeft = makeSaturator (GetParam()), monoRight = makeSaturator (GetParam());
    EXPECT_TRUE (identical (l, monoLeft.run (left))) << modelName (GetParam()) << ", left";
    EXPECT_TRUE (identical (r, monoRight.run (right))) << modelName (GetParam()) << ", right";
}

TEST_P (ShaperEveryModel, ResetForgetsEverything)
{
    auto used = makeSaturator (GetParam());
    used.run (loudMaterial (9000, 5));
    used.module.reset();
    auto fresh = makeSaturator (GetParam());
    const auto input = loudMaterial (6000, 6);
    EXPECT_TRUE (identical (used.run (input), fresh.run (input))) << modelName (GetParam());
}

// The largest finite floats, driven by the most drive there is: nothing overflows. Bound: the
// blocker's impulse response sums to 2 in magnitude; before it every curve stays within ±1.62
// (Diode's reverse limit −1.6, Kernel's ±1.53, and Iron's inverse core, whose response sums to 1.62
// at 48 kHz); the trim is the inverse of the drive.
TEST_P (ShaperEveryModel, LoudInputStaysFiniteAndBounded)
{
    for (const auto driveDb : { 36.0, -12.0 })
    {
        Saturator saturator (GetParam(), driveDb);
        saturator.params.asymmetry = 1.0f;
        saturator.apply();
        auto input = seededNoise (24000, 1000.0, 9);
        constexpr auto largest = std::numeric_limits<float>::max();
        for (size_t i = 0; i < input.size(); i += 997)
            input[i] = i % 2 == 0 ? largest : -largest;
        std::fill (input.begin() + 12000, input.begin() + 13000, largest); // held at the top

        const auto output = saturator.run (input);
        const auto bound = 2.0 * 1.62 * std::pow (10.0, -driveDb / 20.0);
        for (size_t i = 0; i < output.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (output[i])) << modelName (GetParam()) << " at sample " << i;
            ASSERT_LE (std::abs (output[i]), bound)
                << modelName (GetParam()) << ", drive " << driveDb << ", sample " << i;
        }
    }
}

// Envelopes, core filters and blocker all decay to exact zeros rather than lingering as denormals:
// Kernel's envelope, the slowest (150 ms), needs 69 time constants to fall below 1e-30, about 10 s,
// and the blocker 1.1 s more.
TEST_P (ShaperEveryModel, SilenceAfterALoudBurstDecaysToExactZero)
{
    Saturator saturator (GetParam(), 12.0);
    saturator.params.asymmetry = 1.0f;
    saturator.apply();
    saturator.run (loudMaterial (24000));
    const auto output = saturator.run (std::vector<float> (static_cast<size_t> (14.0 * defaultRate), 0.0f));

    const auto& m = saturator.module;
    EXPECT_EQ (output.back(), 0.0f) << modelName (GetParam());
    for (const auto state : { m.dcOut[0], m.prevInput[0], m.biasEnv[0], m.kernelEnv[0], m.coreIn[0], m.coreOut[0] })
        EXPECT_EQ (state, 0.0) << modelName (GetParam());
}

INSTANTIATE_TEST_SUITE_P (AllModels, ShaperEveryModel, testing::Range (-1, 10), modelCaseName);

// "Silk" without an emphasis pair runs two samples to a vector and both channels side by side: a
// stereo block, an odd block length or a mono block must give each channel what any other gives.
TEST (ShaperSilk, PlainPathGivesTheSameSamplesInStereoMonoAndAnyBlock)
{
    const auto left = loudMaterial (12000, 3), right = loudMaterial (12000, 4);
    Saturator monoLeft (silk, 18.0), monoRight (silk, 18.0);
    const auto expectedLeft = monoLeft.run (left, 4096), expectedRight = monoRight.run (right, 4096);
    for (const int blockSize : { 1, 7, 511, 4096 })
    {
        Saturator stereo (silk, 18.0, defaultRate, 2);
        auto l = left, r = right;
        stereo.runStereo (l, r, blockSize);
        EXPECT_TRUE (identical (l, expectedLeft)) << "left, blocks of " << blockSize;
        EXPECT_TRUE (identical (r, expectedRight)) << "right, blocks of " << blockSize;
    }
}
} // namespace
