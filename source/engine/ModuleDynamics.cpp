#include "Module.h"

#include "FastMath.h"
#include "FastMathLanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace hx
{
namespace
{
    constexpr double ln9 = 2.1972245773362196; // a 10 % to 90 % step response takes the set time
    constexpr double tiny = 1e-30;             // recursive states below this become exact zeros

    double timeCoefficient (double milliseconds, double rate)
    {
        return milliseconds > 0.0 ? std::exp (-ln9 / (milliseconds * 0.001 * rate)) : 0.0;
    }

    double flushed (double x)
    {
        return std::abs (x) < tiny ? 0.0 : x;
    }

    // Per sample in the detectors: the fast forms stay within 1e-11 dB of the library's (FastMath.h).
    double amplitudeDb (double x)
    {
        return 20.0 * fastLog10 (std::max (std::abs (x), 1e-12));
    }

    /** Per downward model: knee and blend rules, slow release factor, detector topology. */
    struct CompressorModel
    {
        double kneeScale, minKneeDb, minBlend;
        bool pureBlendPeak;
        double slowFactor;
    };

    constexpr CompressorModel compressorModels[] {
        { 1.0, 0.0, 0.0, false, 0.0 },   // "Clean VCA": feed-forward, as set
        { 2.0, 0.0, 0.6, false, 6.0 },   // "Smooth Bus": wide knee, programme-dependent release
        { 0.25, 0.0, 0.0, true, 0.0 },   // "FET": feedback, sharp, pure peak
        { 1.0, 10.0, 0.4, false, 14.0 }, // "Opto": soft, slow, reduction expanded
        { 1.0, 18.0, 0.5, false, 10.0 }, // "Vari-Mu": feedback, very soft
    };

    constexpr int fetModel = 2;
    constexpr int optoModel = 3;
    constexpr double fetMinimumAttackMs = 0.02;
    constexpr double feedbackReductionCapDb = 40.0;

    // A block is worked in runs of this many samples, every array of a run on the stack: the emphasis
    // pair's sections, and the detector's steps one after another over the whole run.
    constexpr int emphasisRun = 256;
    constexpr int lanes = doubleLanes;
    static_assert (emphasisRun % lanes == 0);
    using Run = std::array<double, emphasisRun>;

    /** The samples a run's arrays hold: the run's own, then up to a whole number of lane groups, so that
        every step over the lanes reads and writes whole groups. */
    int paddedLength (int numSamples)
    {
        return (numSamples + lanes - 1) / lanes * lanes;
    }

    DoubleLanes load (const double* samples) noexcept
    {
        DoubleLanes values;
        std::memcpy (&values, samples, sizeof values);
        return values;
    }

    void store (double* samples, DoubleLanes values) noexcept
    {
        std::memcpy (samples, &values, sizeof values);
    }

    /** step (i) for the lane groups from 0 on, covering numSamples and the padding. */
    template<typename Step> void forEachGroup (int numSamples, Step&& step)
    {
        for (int i = 0; i < numSamples; i += lanes)
            step (i);
    }

    using fastmath::broadcast;

    DoubleLanes magnitude (DoubleLanes x) noexcept
    {
        constexpr auto signBit = static_cast<std::int64_t> (1ULL << 63);
        return (DoubleLanes) ((IntLanes) x & ~signBit);
    }

    // The lane forms below do, operation for operation, what the scalar code they replace did per
    // sample (std::max (a, b) is b where a < b, std::min (a, b) is b where b < a), so the samples
    // come out bit for bit as they did.
    DoubleLanes amplitudeDbLanes (DoubleLanes x) noexcept
    {
        const auto m = magnitude (x);
        return 20.0 * fastLog10Lanes (m < 1e-12 ? broadcast (1e-12) : m);
    }

    DoubleLanes atLeastZero (DoubleLanes x) noexcept
    {
        return 0.0 < x ? x : broadcast (0.0);
    }

    /** Gain reduction in dB of the feed-forward downward curve, knee and Opto's expansion included. */
    DoubleLanes downwardReduction (DoubleLanes level, double thresholdDb, double ratio, double kneeDb, bool opto) noexcept
    {
        const auto over = level - thresholdDb;
        const auto width = std::max (kneeDb, 1e-6);
        const auto inKnee = level + (1.0 / ratio - 1.0) * (over + width / 2.0) * (over + width / 2.0) / (2.0 * width);
        const auto above = thresholdDb + over / ratio;
        const auto out = 2.0 * over < -width ? level : (2.0 * magnitude (over) <= width ? inKnee : above);
        auto reduction = level - out;
        if (opto)
        {
            const auto share = reduction / 12.0;
            reduction *= 1.0 + 0.35 * (share < 1.0 ? share : broadcast (1.0));
        }
        return reduction;
    }

    /** 1 above the floor, fading linearly to 0 over fadeDb below it: keeps the upward stations from
        lifting noise. */
    DoubleLanes floorWeight (DoubleLanes level, double floorDb, double fadeDb) noexcept
    {
        return level < floorDb ? atLeastZero ((level - floorDb) / std::max (fadeDb, 1e-6) + 1.0) : broadcast (1.0);
    }

    /** 10^(dB / 20) where dB is not zero, exactly 1 where it is (most samples of a quiet passage). */
    void gainsFromDb (const double* db, double sign, double* gains, int numSamples) noexcept
    {
        forEachGroup (numSamples,
                      [&] (int i)
                      {
                          const auto value = load (db + i);
                          const auto gain = fastExp10Lanes (sign * value / 20.0);
                          store (gains + i, value != 0.0 ? gain : broadcast (1.0));
                      });
    }
} // namespace

void Module::updateDynamicsCoefficients() noexcept
{
    thresholdDb = params.threshDb;
    ratioEff = std::max (static_cast<double> (params.ratio), 1.0);
    kneeEff = std::max (static_cast<double> (params.kneeDb), 0.0);
    blendEff = params.peakRmsBlend;
    auto attackMs = static_cast<double> (params.attackMs);
    double slowFactor = 0.0;

    if (station == 0 || station == 1)
    {
        const auto modelIndex = std::clamp (params.model, 0, 4);
        const auto& model = compressorModels[modelIndex];
        kneeEff = std::max (kneeEff * model.kneeScale, model.minKneeDb);
        blendEff = model.pureBlendPeak ? 0.0 : std::max (blendEff, model.minBlend);
        slowFactor = model.slowFactor;
        if (modelIndex == fetModel)
            attackMs = std::max (attackMs, fetMinimumAttackMs);
    }

    blendEff = std::clamp (blendEff, 0.0, 1.0);
    const auto slowMs = slowFactor > 0.0 ? std::min (slowFactor * params.releaseMs, 15000.0) : 0.0;
    attackCoef = timeCoefficient (attackMs, rate);
    releaseCoef = timeCoefficient (params.releaseMs, rate);
    slowCoef = timeCoefficient (slowMs, rate);

    upMaxDbEff = params.upMaxDb;
    upFloorDbEff = params.upFloorDb;
    floorFadeDb = std::max (3.0 * params.upMaxDb, 1.0);
    parallelGain = std::pow (10.0, params.upMaxDb / 20.0) - 1.0;
    upRiseCoef = timeCoefficient (params.releaseMs, rate);

    rmsWindowEff = std::max (static_cast<double> (params.rmsWindowMs), 1.0);
    rmsCoef = std::exp (-1.0 / (rmsWindowEff * 0.001 * rate));
}

void Module::detectLevels (const double* const* detected, int numChannels, int numSamples, double* levels) noexcept
{
    const auto padded = paddedLength (numSamples);
    std::fill_n (levels, padded, -200.0);

    Run peakDb, channelDb, meanSquares;
    std::fill (meanSquares.begin() + numSamples, meanSquares.begin() + padded, 0.0);
    for (int c = 0; c < numChannels; ++c)
    {
        const auto* e = detected[c];
        forEachGroup (padded, [&] (int i) { store (peakDb.data() + i, amplitudeDbLanes (load (e + i))); });

        const auto* channelLevels = peakDb.data();
        if (blendEff > 0.0)
        {
            auto& state = meanSquare[static_cast<size_t> (c)];
            for (int i = 0; i < numSamples; ++i)
                meanSquares[static_cast<size_t> (i)] = state = flushed ((1.0 - rmsCoef) * e[i] * e[i] + rmsCoef * state);

            forEachGroup (padded,
                          [&] (int i)
                          {
                              const auto ms = load (meanSquares.data() + i);
                              const auto rmsDb = fastLog10Lanes (ms < 1e-24 ? broadcast (1e-24) : ms);
                              store (channelDb.data() + i,
                                     blendEff * 10.0 * rmsDb + (1.0 - blendEff) * load (peakDb.data() + i));
                          });
            channelLevels = channelDb.data();
        }

        forEachGroup (padded,
                      [&] (int i)
                      {
                          const auto level = load (levels + i);
                          const auto candidate = load (channelLevels + i);
                          store (levels + i, level < candidate ? candidate : level);
                      });
    }
}

double Module::feedbackGain (const double* pre, int numChannels) noexcept
{
    double level = -200.0;
    for (int c = 0; c < numChannels; ++c)
    {
        const auto ch = static_cast<size_t> (c);
        const auto e = pre[c] * prevGain[ch];
        const auto peakDb = amplitudeDb (e);
        auto channelLevel = peakDb;
        if (blendEff > 0.0)
        {
            meanSquare[ch] = flushed ((1.0 - rmsCoef) * e * e + rmsCoef * meanSquare[ch]);
            channelLevel = blendEff * 10.0 * fastLog10 (std::max (meanSquare[ch], 1e-24)) + (1.0 - blendEff) * peakDb;
        }
        level = std::max (level, channelLevel);
    }

    const auto over = level - thresholdDb;
    const auto reduction =
        over > 0.0 ? std::min (feedbackReductionCapDb, std::max (ratioEff - 1.0, 0.0) * over) : 0.0;
    const auto smoothed = followReduction (reduction);
    const auto gain = smoothed != 0.0 ? fastExp10 (-smoothed / 20.0) : 1.0;
    for (int c = 0; c < numChannels; ++c)
        prevGain[static_cast<size_t> (c)] = gain;
    return gain;
}

double Module::followReduction (double reduction) noexcept
{
    grHold = std::max (reduction, releaseCoef * grHold + (1.0 - releaseCoef) * reduction);
    auto envelope = grHold;
    if (slowCoef > 0.0)
    {
        grSlow = flushed (slowCoef * grSlow + (1.0 - slowCoef) * grHold);
        envelope = std::max (grHold, grSlow);
    }
    grSmooth = flushed (attackCoef * grSmooth + (1.0 - attackCoef) * envelope);
    return grSmooth;
}

void Module::processDynamics (float* const* channelData, int numChannels, int numSamples, bool upward) noexcept
{
    const auto stationEq = params.emphOn && params.emphScope == 0;
    const auto detectorEq = stationEq && (params.emphRoute == 1 || params.emphRoute == 2);
    const auto audioEq = stationEq && params.emphRoute == 2;
    const auto model = std::clamp (params.model, 0, 4);
    const auto feedback = ! upward && (model == 2 || model == 4);
    const auto upwardClass = std::min (model, 2);
    const auto inflate = upward && upwardClass == 2;

    double blockReading = 0.0;
    double largestInflateGain = 0.0;
    // Fixed for the block, so worked out once rather than per sample.
    const auto inflateMaxGain = std::pow (10.0, upMaxDbEff / 20.0) - 1.0;
    const auto inflateThreshold = std::max (std::pow (10.0, thresholdDb / 20.0), 1e-6);

    // Per run: what the detector hears (the pre side's output, or the input), the level, the gain.
    std::array<Run, 2> detected;
    Run levels, envelopeDb, gains;

    // The station's output: the audio times its gain, or, on the audio path, the pre side's output
    // times its gain through the restore side.
    const auto applyGains = [&] (int c, int start, int length)
    {
        auto* samples = channelData[c] + start;
        if (audioEq)
        {
            auto& run = detected[static_cast<size_t> (c)];
            for (int i = 0; i < length; ++i)
                run[static_cast<size_t> (i)] *= gains[static_cast<size_t> (i)];
            emph[static_cast<size_t> (c)].processPost (run.data(), length);
            for (int i = 0; i < length; ++i)
                samples[i] = static_cast<float> (run[static_cast<size_t> (i)]);
        }
        else
            for (int i = 0; i < length; ++i)
                samples[i] = static_cast<float> (samples[i] * gains[static_cast<size_t> (i)]);
    };

    for (int start = 0; start < numSamples; start += emphasisRun)
    {
        const auto length = std::min (emphasisRun, numSamples - start);
        const auto padded = paddedLength (length);

        for (int c = 0; c < numChannels; ++c)
        {
            auto& run = detected[static_cast<size_t> (c)];
            std::copy_n (channelData[c] + start, length, run.begin());
            std::fill (run.begin() + length, run.begin() + padded, 0.0);
            if (detectorEq)
                emph[static_cast<size_t> (c)].processPre (run.data(), length);
        }
        const std::array<const double*, 2> detectedRuns { detected[0].data(), detected[1].data() };

        // The gain of every sample, shared by the channels (Inflate's differs per channel and sample).
        if (feedback)
        {
            for (int i = 0; i < length; ++i)
            {
                const std::array<double, 2> pre { detected[0][static_cast<size_t> (i)],
                                                  detected[1][static_cast<size_t> (i)] };
                gains[static_cast<size_t> (i)] = feedbackGain (pre.data(), numChannels);
                blockReading = std::max (blockReading, grSmooth);
            }
        }
        else
        {
            detectLevels (detectedRuns.data(), numChannels, length, levels.data());

            if (inflate)
            {
                // Instantaneous, sample-wise gain, per channel: largest for quiet samples, 1 + Q/2 at
                // the threshold; it follows what the audio path carries.
                for (int c = 0; c < numChannels; ++c)
                {
                    Run heard;
                    const auto* carried = detected[static_cast<size_t> (c)].data();
                    if (detectorEq && ! audioEq)
                    {
                        std::copy_n (channelData[c] + start, length, heard.begin());
                        std::fill (heard.begin() + length, heard.begin() + padded, 0.0);
                        carried = heard.data();
                    }
                    forEachGroup (padded,
                                  [&] (int i)
                                  {
                                      const auto weight = floorWeight (load (levels.data() + i), upFloorDbEff, floorFadeDb);
                                      const auto q = weight * inflateMaxGain;
                                      store (gains.data() + i, 1.0 + q / (1.0 + magnitude (load (carried + i)) / inflateThreshold));
                                  });
                    for (int i = 0; i < length; ++i)
                        largestInflateGain = std::max (largestInflateGain, gains[static_cast<size_t> (i)]);
                    applyGains (c, start, length);
                }
                continue;
            }

            if (! upward)
            {
                const auto opto = model == optoModel;
                forEachGroup (padded,
                              [&] (int i)
                              {
                                  store (envelopeDb.data() + i,
                                         downwardReduction (load (levels.data() + i), thresholdDb, ratioEff, kneeEff, opto));
                              });
                for (int i = 0; i < length; ++i)
                {
                    auto& value = envelopeDb[static_cast<size_t> (i)];
                    value = followReduction (value);
                    blockReading = std::max (blockReading, value);
                }
                std::fill (envelopeDb.begin() + length, envelopeDb.begin() + padded, 0.0);
                gainsFromDb (envelopeDb.data(), -1.0, gains.data(), padded);
            }
            else
            {
                const auto lift = upwardClass == 0;
                forEachGroup (padded,
                              [&] (int i)
                              {
                                  const auto level = load (levels.data() + i);
                                  DoubleLanes boost;
                                  if (lift)
                                  {
                                      const auto wanted = (1.0 - 1.0 / ratioEff) * (thresholdDb - level);
                                      boost = level >= thresholdDb ? broadcast (0.0)
                                                                   : (wanted < upMaxDbEff ? wanted : broadcast (upMaxDbEff));
                                  }
                                  else // "Parallel": a copy held at the threshold, added to the signal
                                  {
                                      const auto below = thresholdDb - level;
                                      const auto held = fastExp10Lanes ((0.0 < below ? broadcast (0.0) : below) / 20.0);
                                      boost = amplitudeDbLanes (1.0 + parallelGain * held);
                                  }
                                  // Faded out below the floor so that noise is not lifted.
                                  boost = level < upFloorDbEff ? boost * floorWeight (level, upFloorDbEff, floorFadeDb)
                                                               : boost;
                                  store (envelopeDb.data() + i, boost);
                              });
                for (int i = 0; i < length; ++i)
                {
                    const auto boost = envelopeDb[static_cast<size_t> (i)];
                    upGainDb = upGainDb > boost ? boost : upRiseCoef * upGainDb + (1.0 - upRiseCoef) * boost;
                    envelopeDb[static_cast<size_t> (i)] = upGainDb;
                    blockReading = std::max (blockReading, upGainDb);
                }
                std::fill (envelopeDb.begin() + length, envelopeDb.begin() + padded, 0.0);
                gainsFromDb (envelopeDb.data(), 1.0, gains.data(), padded);
            }

            for (int c = 0; c < numChannels; ++c)
                prevGain[static_cast<size_t> (c)] = gains[static_cast<size_t> (length - 1)];
        }

        for (int c = 0; c < numChannels; ++c)
            applyGains (c, start, length);
    }

    grDb = inflate ? static_cast<float> (amplitudeDb (largestInflateGain)) : static_cast<float> (blockReading);
}
} // namespace hx
