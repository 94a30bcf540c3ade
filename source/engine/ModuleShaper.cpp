#include "ClipShaped.h"
#include "CpuFeatures.h"
#include "FastMath.h"
#include "FastMathLanes.h"
#include "Module.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <type_traits>

// The saturation station (3) and the clipper station (5): memoryless curves wrapped in a little
// state. Drive in, the curve, a 10 Hz DC blocker, and for the saturator the inverse of the drive out,
// so that small signals keep their level. Four saturation curves are anti-aliased to first order
// with their antiderivatives, which costs one stored input per channel and no extra oversampling.

namespace hx
{
namespace
{
    constexpr double tiny = 1e-30; // recursive states below this become exact zeros
    constexpr double twoPi = 2.0 * std::numbers::pi;

    constexpr double dcBlockerHz = 10.0;
    constexpr double maxDcCoefficient = 0.9999999; // keeps the pole inside the unit circle at any rate

    // The bias walk follows the level within milliseconds and lets go over a tenth of a second, so
    // the working point moves with the phrase rather than with each cycle.
    constexpr double biasAttackSeconds = 0.002;
    constexpr double biasReleaseSeconds = 0.12;
    constexpr double biasDepth = 0.35;        // working-point shift per unit of envelope
    constexpr double biasEnvelopeLimit = 2.0; // the shift stops growing here
    constexpr double kernelAttackSeconds = 0.005;
    constexpr double kernelReleaseSeconds = 0.15;

    // "Iron": content below about 180 Hz drives the curve up to 12 dB harder, as a transformer core
    // saturates first on low frequencies.
    constexpr double coreCornerHz = 180.0;
    constexpr double coreBoostDb = 12.0;

    constexpr int emphasisRun = 256; // samples the emphasis pair takes at a time, on the stack

    // Inputs closer than this count as equal; the curve is then taken at their midpoint.
    constexpr double adaaMidpointSpan = 1e-9;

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

    // "Valve" and "Pentode" drive their negative half harder (1.4 and 1.18 times), so it flattens
    // earlier: even harmonics without any bias.
    constexpr double valveNegativeDrive = 1.4;
    constexpr double pentodeDrive = 1.6;
    constexpr double pentodeNegativeDrive = 1.18;
    constexpr double foldDepth = 2.6; // sin(2.6 · tanh(0.6 x)) folds over once tanh passes π/5.2
    constexpr double foldInput = 0.6;
    constexpr double diodeNegativeKnee = 1.6; // the reverse half saturates later and lower, at −1.6

    double flushed (double x)
    {
        return std::abs (x) < tiny ? 0.0 : x;
    }

    /** Peak follower: attack coefficient while the level rises above the envelope, release otherwise. */
    double followed (double envelope, double level, double attack, double release)
    {
        const auto k = level > envelope ? attack : release;
        return flushed ((1.0 - k) * level + k * envelope);
    }

    /** One sample through the 10 Hz DC blocker y[n] = x[n] − x[n−1] + R · y[n−1]. */
    double dcBlocked (double x, double& previousInput, double& previousOutput, double coefficient)
    {
        const auto out = flushed (coefficient * previousOutput + (x - previousInput));
        previousInput = x;
        previousOutput = out;
        return out;
    }

    double curve (int model, double x)
    {
        switch (model)
        {
            case glass:
                return x <= -1.0 ? -2.0 / 3.0 : x >= 1.0 ? 2.0 / 3.0 : x - x * x * x / 3.0;
            case iron:
                return x / std::sqrt (1.0 + x * x);
            case valve:
                return x >= 0.0 ? fastTanh (x) : fastTanh (valveNegativeDrive * x) / valveNegativeDrive;
            case pentode:
                return fastTanh (pentodeDrive * (x >= 0.0 ? 1.0 : pentodeNegativeDrive) * x) / pentodeDrive;
            case fold:
                return std::sin (foldDepth * fastTanh (foldInput * x));
            case diode:
                return x >= 0.0 ? -std::expm1 (-x) : diodeNegativeKnee * std::expm1 (x / diodeNegativeKnee);
            case hard:
                return std::clamp (x, -1.0, 1.0);
            default:
                return fastTanh (x);
        }
    }

    // Antiderivatives of the anti-aliased curves, zero at zero; expm1 keeps "Diode" exact near zero.
    double glassIntegral (double x)
    {
        return std::abs (x) < 1.0 ? x * x / 2.0 - x * x * x * x / 12.0 : 2.0 / 3.0 * std::abs (x) - 0.25;
    }

    double diodeIntegral (double x)
    {
        constexpr auto k = diodeNegativeKnee;
        return x >= 0.0 ? std::expm1 (-x) + x : k * k * std::expm1 (x / k) - k * x;
    }

    double hardIntegral (double x)
    {
        return std::abs (x) <= 1.0 ? x * x / 2.0 : std::abs (x) - 0.5;
    }

    /** (F(x) − F(p)) / (x − p), the curve averaged over the step from p to x: first-order
        antiderivative anti-aliasing. F(x) − F(p) loses its digits as x approaches p, so where both
        inputs lie on the same piece of the curve the quotient is taken in closed form instead; across
        a join x − p spans the join and the plain quotient is accurate. */
    double averagedOverStep (int model, double x, double p)
    {
        const auto bothAbove = [x, p] (double edge) { return x >= edge && p >= edge; };
        const auto bothBelow = [x, p] (double edge) { return x <= edge && p <= edge; };

        switch (model)
        {
            case glass:
                if (std::abs (x) < 1.0 && std::abs (p) < 1.0)
                    return (x + p) / 2.0 - (x + p) * (x * x + p * p) / 12.0;
                if (bothAbove (1.0))
                    return 2.0 / 3.0;
                if (bothBelow (-1.0))
                    return -2.0 / 3.0;
                return (glassIntegral (x) - glassIntegral (p)) / (x - p);

            case iron: // F = √(x² + 1) − 1; the quotient has this form everywhere
                return (x + p) / (std::sqrt (x * x + 1.0) + std::sqrt (p * p + 1.0));

            case diode:
            {
                const auto low = std::min (x, p), high = std::max (x, p), span = high - low;
                constexpr auto k = diodeNegativeKnee;
                if (low >= 0.0) // e^(−high) − e^(−low) = e^(−low) · expm1(−span), never overflowing
                    return 1.0 + std::exp (-low) * std::expm1 (-span) / span;
                if (high < 0.0)
                    return -k * k * std::exp (high / k) * std::expm1 (-span / k) / span - k;
                return (diodeIntegral (x) - diodeIntegral (p)) / (x - p);
            }

            default: // hard
                if (std::abs (x) <= 1.0 && std::abs (p) <= 1.0)
                    return (x + p) / 2.0;
                if (bothAbove (1.0))
                    return 1.0;
                if (bothBelow (-1.0))
                    return -1.0;
                return (hardIntegral (x) - hardIntegral (p)) / (x - p);
        }
    }

    /** tanh with Chebyshev polynomials of it added as the envelope u (0..1) rises: the third
        harmonic first, then the second, fourth and fifth. */
    double kernelCurve (double x, double u)
    {
        const auto v = fastTanh (x);
        const auto v2 = v * v;
        const auto t2 = 2.0 * v2 - 1.0;
        const auto t3 = (4.0 * v2 - 3.0) * v;
        const auto t4 = 8.0 * v2 * v2 - 8.0 * v2 + 1.0;
        const auto t5 = (16.0 * v2 * v2 - 20.0 * v2 + 5.0) * v;
        const auto u2 = u * u;
        return v + 0.22 * u * t3 + 0.16 * u2 * t2 + 0.05 * u2 * u * t4 + 0.1 * u2 * u2 * t5;
    }

    constexpr bool isAntiAliased (int model)
    {
        return model == glass || model == iron || model == diode || model == hard;
    }

    double decibelsToGain (double decibels)
    {
        return std::pow (10.0, decibels / 20.0);
    }

    /** y[i] = fastTanh (samples[i] · drive) over a run, N samples to a vector of N doubles. */
    template<typename Lanes, int N>
    [[gnu::always_inline]] inline void tanhRun (const float* samples, double drive, double* y, int length) noexcept
    {
        auto i = 0;
        for (; i + N <= length; i += N)
        {
            Lanes x;
            for (int j = 0; j < N; ++j)
                x[j] = samples[i + j];
            x *= drive;
            fastTanhInPlace (x);
            for (int j = 0; j < N; ++j)
                y[i + j] = x[j];
        }
        for (; i < length; ++i)
            y[i] = fastTanh (samples[i] * drive);
    }

    void tanhRunInPairs (const float* samples, double drive, double* y, int length) noexcept
    {
        tanhRun<DoubleLanes2, 2> (samples, drive, y, length);
    }

    using DoubleQuad = double __attribute__ ((vector_size (32)));

    __attribute__ ((target ("avx"))) void tanhRunInQuads (const float* samples,
                                                          double drive,
                                                          double* y,
                                                          int length) noexcept
    {
        tanhRun<DoubleQuad, 4> (samples, drive, y, length);
    }

    /** "Silk" without an emphasis pair, lane by lane the arithmetic of the sample loop for a fraction
        of its instructions: over a run of samples first the curve, four or two samples to a vector,
        then the DC blocker, both channels side by side. */
    void shapeSilk (float* const* channelData,
                    int numChannels,
                    int numSamples,
                    double drive,
                    double trim,
                    double dcCoefficient,
                    std::array<double, 2>& previousInput,
                    std::array<double, 2>& previousOutput,
                    std::array<double, 2>& lastDriven) noexcept
    {
        constexpr int run = 256;
        std::array<std::array<double, run>, 2> shaped;
        for (int start = 0; start < numSamples; start += run)
        {
            const auto length = std::min (run, numSamples - start);
            for (int c = 0; c < numChannels; ++c)
            {
                const auto* samples = channelData[c] + start;
                auto* y = shaped[static_cast<size_t> (c)].data();
                if (cpuHasAvx)
                    tanhRunInQuads (samples, drive, y, length);
                else
                    tanhRunInPairs (samples, drive, y, length);
                lastDriven[static_cast<size_t> (c)] = samples[length - 1] * drive;
            }

            if (numChannels == 2)
            {
                // The flush to zero stays out of the blocker's chain of dependent steps, where it
                // would add to every sample's latency: the run is first worked without it, noting
                // whether it would have changed a value (only values between 0 and tiny), and worked
                // again with it where it would, so every sample is the one the flush gives.
                using Bits = decltype (DoubleLanes2 {} < DoubleLanes2 {});
                const auto magnitudeBits = std::bit_cast<Bits> (DoubleLanes2 { -0.0, -0.0 }) ^ -1;
                const auto block = [&] (auto flushing)
                {
                    DoubleLanes2 in { previousInput[0], previousInput[1] },
                        out { previousOutput[0], previousOutput[1] };
                    Bits flushWanted {};
                    for (int i = 0; i < length; ++i)
                    {
                        const auto n = static_cast<size_t> (i);
                        const DoubleLanes2 x { shaped[0][n], shaped[1][n] };
                        const auto y = dcCoefficient * out + (x - in);
                        const auto isTiny =
                            std::bit_cast<DoubleLanes2> (std::bit_cast<Bits> (y) & magnitudeBits) < tiny;
                        if constexpr (decltype (flushing)::value)
                            out = std::bit_cast<DoubleLanes2> (std::bit_cast<Bits> (y) & ~isTiny);
                        else
                        {
                            flushWanted |= isTiny & (y != 0.0);
                            out = y;
                        }
                        in = x;
                        const auto scaled = out * trim;
                        channelData[0][start + i] = static_cast<float> (scaled[0]);
                        channelData[1][start + i] = static_cast<float> (scaled[1]);
                    }
                    if (decltype (flushing)::value || (flushWanted[0] | flushWanted[1]) == 0)
                    {
                        previousInput = { in[0], in[1] };
                        previousOutput = { out[0], out[1] };
                        return true;
                    }
                    return false;
                };
                if (! block (std::false_type {}))
                    block (std::true_type {});
            }
            else
                for (int c = 0; c < numChannels; ++c)
                {
                    const auto ch = static_cast<size_t> (c);
                    for (int i = 0; i < length; ++i)
                        channelData[c][start + i] = static_cast<float> (dcBlocked (shaped[ch][static_cast<size_t> (i)],
                                                                                   previousInput[ch],
                                                                                   previousOutput[ch],
                                                                                   dcCoefficient) *
                                                                        trim);
                }
        }
    }

    /** Both channels' emphasis pairs around a sample loop, run over runs of samples side by side,
        which costs them far less than sample by sample or one channel after the other: colour
        colours a run of every channel, coloured(c, n) is sample n of channel c's coloured run,
        restored(c, n, y) holds the curve's output until restore restores the run into the
        channels, times outputGain. */
    struct EmphasisAround
    {
        // The runs are left uninitialised: every slot is written before it is read.
        EmphasisAround (std::array<EmphasisEq, 2>& pairsToRun, float* const* channelData, int channels, double gain) :
            pairs { &pairsToRun[0], &pairsToRun[1] }, samples (channelData), numChannels (std::clamp (channels, 0, 2)),
            outputGain (gain)
        {
        }

        std::array<EmphasisEq*, 2> pairs;
        float* const* samples;
        int numChannels;
        double outputGain;
        std::array<std::array<double, emphasisRun>, 2> runs;
        std::array<double*, 2> runData { runs[0].data(), runs[1].data() };

        void colour (int start, int length) noexcept
        {
            for (int c = 0; c < numChannels; ++c)
                std::copy_n (samples[c] + start, length, runs[static_cast<size_t> (c)].begin());
            EmphasisEq::processPre (pairs.data(), runData.data(), numChannels, length);
        }

        double coloured (size_t channel, int n) const noexcept { return runs[channel][static_cast<size_t> (n)]; }

        void restored (size_t channel, int n, double y) noexcept { runs[channel][static_cast<size_t> (n)] = y; }

        void restore (int start, int length) noexcept
        {
            EmphasisEq::processPost (pairs.data(), runData.data(), numChannels, length);
            for (int c = 0; c < numChannels; ++c)
                for (int n = 0; n < length; ++n)
                    samples[c][start + n] =
                        static_cast<float> (runs[static_cast<size_t> (c)][static_cast<size_t> (n)] * outputGain);
        }
    };
} // namespace

void Module::prepareShaper() noexcept
{
    dcCoeff = std::clamp (1.0 - twoPi * dcBlockerHz / rate, 0.0, maxDcCoefficient);
    biasAttack = std::exp (-1.0 / (biasAttackSeconds * rate));
    biasRelease = std::exp (-1.0 / (biasReleaseSeconds * rate));
    kernelAttack = std::exp (-1.0 / (kernelAttackSeconds * rate));
    kernelRelease = std::exp (-1.0 / (kernelReleaseSeconds * rate));
    coreCoef = std::exp (-twoPi * coreCornerHz / rate);
    coreBoost = decibelsToGain (coreBoostDb);
    // The pre-emphasis x + (B − 1) · lowpass(x) weighs the current sample by this; its inverse divides by it.
    coreNorm = 1.0 + (1.0 - coreCoef) * (coreBoost - 1.0);
}

void Module::resetShaper() noexcept
{
    prevInput = {};
    dcOut = {};
    adaaPrev = {};
    biasEnv = {};
    kernelEnv = {};
    coreIn = {};
    coreOut = {};
}

void Module::processShaper (float* const* channelData, int numChannels, int numSamples) noexcept
{
    grDb = 0.0f;

    const auto drive = driveGain (params.driveDb / 20.0);
    const auto trim = trimGain (shaperTrimDb / 20.0);
    // A saturator has no detector, so the detector-only route colours the audio path as well.
    const auto stationEq = params.emphOn && params.emphScope == 0 && params.emphRoute != 0;
    const auto coreGain = coreBoost - 1.0;

    // The loop is compiled once per model, so the per-sample tests of the model fold away and each
    // curve is inlined into its own loop.
    const auto shapeWith = [&] (auto modelConstant) noexcept
    {
        constexpr int model = decltype (modelConstant)::value;
        const auto bias =
            model == valve || model == pentode ? std::clamp (static_cast<double> (params.asymmetry), 0.0, 1.0) : 0.0;
        constexpr auto antiAliased = isAntiAliased (model);

        if constexpr (model == silk)
            if (! stationEq && numChannels <= 2)
            {
                shapeSilk (channelData, numChannels, numSamples, drive, trim, dcCoeff, prevInput, dcOut, adaaPrev);
                return;
            }

        // With the pairs engaged the channels take turns a run at a time, so that both pairs colour
        // and restore side by side; the channels' states are their own, so the turns change nothing.
        EmphasisAround emphasis { emph, channelData, numChannels, trim };
        const auto turn = stationEq ? emphasisRun : numSamples;
        for (int start = 0; start < numSamples; start += turn)
        {
            const auto end = std::min (numSamples, start + turn);
            if (stationEq)
                emphasis.colour (start, end - start);
            for (int c = 0; c < numChannels; ++c)
            {
                const auto ch = static_cast<size_t> (c);
                auto* samples = channelData[c];

                for (int i = start; i < end; ++i)
                {
                    double x = stationEq ? emphasis.coloured (ch, i - start) : samples[i];
                    x *= drive;

                    // Louder passages push the working point negative, so the asymmetry and its even
                    // harmonics follow the level; the DC this makes is blocked below.
                    if (bias > 0.0)
                    {
                        biasEnv[ch] = followed (biasEnv[ch], std::abs (x), biasAttack, biasRelease);
                        x -= biasDepth * bias * std::min (biasEnv[ch], biasEnvelopeLimit);
                    }

                    if constexpr (model == iron)
                    {
                        coreIn[ch] = flushed ((1.0 - coreCoef) * x + coreCoef * coreIn[ch]);
                        x += coreGain * coreIn[ch];
                    }

                    double y;
                    if constexpr (model == kernel)
                    {
                        kernelEnv[ch] = followed (kernelEnv[ch], std::abs (x), kernelAttack, kernelRelease);
                        y = kernelCurve (x, std::min (1.0, kernelEnv[ch]));
                    }
                    else if constexpr (antiAliased)
                    {
                        const auto p = adaaPrev[ch];
                        y = std::abs (x - p) < adaaMidpointSpan ? curve (model, (x + p) / 2.0)
                                                                : averagedOverStep (model, x, p);
                    }
                    else
                    {
                        y = curve (model, x);
                    }
                    // Kept by every model, so switching to an anti-aliased one does not average across a jump.
                    adaaPrev[ch] = x;

                    if constexpr (model == iron)
                    {
                        // The exact inverse of the pre-emphasis: a signal the curve left alone comes out
                        // unchanged, so the core shapes the distortion without boosting the bass.
                        y = (y - coreGain * coreCoef * coreOut[ch]) / coreNorm;
                        coreOut[ch] = flushed (coreCoef * coreOut[ch] + (1.0 - coreCoef) * y);
                    }

                    const auto out = dcBlocked (y, prevInput[ch], dcOut[ch], dcCoeff);
                    if (stationEq)
                        emphasis.restored (ch, i - start, out);
                    else
                        samples[i] = static_cast<float> (out * trim);
                }
            }
            if (stationEq)
                emphasis.restore (start, end - start);
        }
    };

    switch (std::clamp (params.model, int { silk }, int { hard }))
    {
        case glass:
            shapeWith (std::integral_constant<int, glass> {});
            break;
        case iron:
            shapeWith (std::integral_constant<int, iron> {});
            break;
        case valve:
            shapeWith (std::integral_constant<int, valve> {});
            break;
        case pentode:
            shapeWith (std::integral_constant<int, pentode> {});
            break;
        case fold:
            shapeWith (std::integral_constant<int, fold> {});
            break;
        case diode:
            shapeWith (std::integral_constant<int, diode> {});
            break;
        case kernel:
            shapeWith (std::integral_constant<int, kernel> {});
            break;
        case hard:
            shapeWith (std::integral_constant<int, hard> {});
            break;
        default:
            shapeWith (std::integral_constant<int, silk> {});
            break;
    }
}

void Module::processClipper (float* const* channelData, int numChannels, int numSamples) noexcept
{
    grDb = 0.0f;

    // The curve works in units of the ceiling, so the clipped level sits at the ceiling; the drive
    // is not compensated: pushing a clipper is meant to make it louder.
    const auto ceiling = ceilingGain (params.ceilingDb / 20.0);
    const auto drive = driveGain (params.driveDb / 20.0);
    const auto stationEq = params.emphOn && params.emphScope == 0 && params.emphRoute != 0;
    const auto mode = static_cast<ClipMode> (std::clamp (params.model, 0, 4));
    const auto hardness = static_cast<double> (params.hardness);
    const auto asymmetry = static_cast<double> (params.asymmetry);
    // Only an asymmetric curve makes DC; a symmetric clipper passes the signal's own low end untouched.
    const auto removeDc = mode == ClipMode::Asymmetric && params.asymmetry > 0.0f;

    // A run at a time: the curve runs over a whole run with its mode chosen once, and the emphasis
    // pairs of both channels side by side.
    const auto count = std::clamp (numChannels, 0, 2);
    std::array<std::array<double, emphasisRun>, 2> runs;
    const std::array<double*, 2> runData { runs[0].data(), runs[1].data() };
    const std::array<EmphasisEq*, 2> pairs { &emph[0], &emph[1] };
    for (int start = 0; start < numSamples; start += emphasisRun)
    {
        const auto length = std::min (emphasisRun, numSamples - start);
        for (int c = 0; c < count; ++c)
            std::copy_n (channelData[c] + start, length, runs[static_cast<size_t> (c)].begin());
        if (stationEq)
            EmphasisEq::processPre (pairs.data(), runData.data(), count, length);

        for (int c = 0; c < count; ++c)
        {
            const auto ch = static_cast<size_t> (c);
            auto& run = runs[ch];
            for (int i = 0; i < length; ++i)
                run[static_cast<size_t> (i)] = run[static_cast<size_t> (i)] * drive / ceiling;
            clipShapedRun (run.data(), length, mode, hardness, asymmetry);
            for (int i = 0; i < length; ++i)
            {
                auto y = run[static_cast<size_t> (i)] * ceiling;
                if (removeDc)
                    y = dcBlocked (y, prevInput[ch], dcOut[ch], dcCoeff);
                run[static_cast<size_t> (i)] = y;
            }
        }

        if (stationEq)
            EmphasisEq::processPost (pairs.data(), runData.data(), count, length);
        for (int c = 0; c < count; ++c)
            for (int i = 0; i < length; ++i)
                channelData[c][start + i] = static_cast<float> (runs[static_cast<size_t> (c)][static_cast<size_t> (i)]);
    }
}
} // namespace hx
