#include "Module.h"

#include "FastMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace hx
{
namespace
{
    constexpr double ln9 = 2.1972245773362196; // a 10 % to 90 % step response takes the set time
    constexpr double tiny = 1e-30;             // recursive states below this become exact zeros
    constexpr double mixFullyWet = 0.999;      // from here on the dry path is skipped
    constexpr double autoStageMeasureSeconds = 0.15;
    constexpr double autoStageSettleSeconds = 3.0;
    constexpr double autoStageLimitDb = 36.0;
    constexpr double outputSmoothingSeconds = 0.25;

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
    constexpr int emphasisRun = 256; // samples the emphasis pair takes at a time, on the stack
} // namespace

void Module::prepare (double newRate, int maxBlock, int numChannels)
{
    rate = newRate;
    channels = std::clamp (numChannels, 1, 2);

    // 10 ms and a little more: room for the longest lookahead the limiter can ask for.
    const auto delaySize = static_cast<int> (std::ceil (0.01 * rate)) + 17;
    for (auto* lines : { &dryDelay, &lookDelay })
        for (auto& line : *lines)
            line.setSize (delaySize);
    limiter.prepare (static_cast<int> (std::ceil (0.01 * rate)) + 8, 0);
    scratchStride = static_cast<size_t> (std::max (maxBlock, 1));
    dryScratch.assign (static_cast<size_t> (channels) * scratchStride, 0.0f);

    prepareShaper();
    if (initialised)
    {
        const auto record = params;
        initialised = false; // coefficients and the limiter follow the new rate
        setParams (record);
    }
    setLatency (latency);
    reset();
}

void Module::reset() noexcept
{
    meanSquare = {};
    grHold = grSlow = grSmooth = 0.0;
    upGainDb = 0.0;
    prevGain = { 1.0, 1.0 };
    for (auto& pair : emph)
        pair.reset();
    for (auto& line : dryDelay)
        line.clear();
    resetShaper();
    resetLimiter();
    grDb = 0.0f;
    outGainNow = static_cast<float> (std::pow (10.0, (params.outGainDb + (autoStageOn ? autoStageDb : 0.0f)) / 20.0));
}

void Module::setParams (const ModuleParams& record) noexcept
{
    const auto limiterChanged = ! initialised || record.lookaheadMs != params.lookaheadMs ||
                                record.model != params.model || record.attackShape != params.attackShape;

    const auto changed = ! initialised || ! (record == params);
    if (changed)
    {
        // Any change measures afresh; the last value stays in force until the new one is ready.
        stageSettled = false;
        stageSumIn = stageSumOut = 0.0;
        stageCount = 0;
        if (! stageHasValue)
            autoStageDb = 0.0f;
    }

    autoStageOn = record.autoStage;
    params = record;
    initialised = true;

    // The coefficients and the emphasis design follow from the record and the rate alone (prepare
    // applies the record afresh at a new rate), so an unchanged record keeps them as they are.
    if (changed)
    {
        updateDynamicsCoefficients();
        const auto stationEq = record.emphOn && record.emphScope == 0;
        for (auto& pair : emph)
            pair.setParams (stationEq ? record.eq : EqParams {}, rate);
    }

    if (station == 4)
        setUpLimiter (limiterChanged);
    else
        setLatency (0);

    shaperTrimDb = station == 3 ? -record.driveDb : 0.0f;
}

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

void Module::setLatency (int samples) noexcept
{
    for (auto* lines : { &dryDelay, &lookDelay })
        for (auto& line : *lines)
            line.setDelay (samples);
    latency = dryDelay[0].getDelay();
}

void Module::process (float* const* channelData, int numChannels, int numSamples) noexcept
{
    const auto count = std::min (numChannels, channels); // the storage holds what prepare was told
    if (count <= 0 || numSamples <= 0)
        return;

    // A non-finite sample from a misbehaving host or plug-in would stay in every recursive state of
    // the station for good; it is taken as silence instead, so the station recovers at once.
    // Written as a select on the magnitude (false for NaN) so that the compiler can vectorise it.
    for (int channel = 0; channel < count; ++channel)
        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = channelData[channel][i];
            channelData[channel][i] = std::abs (x) <= std::numeric_limits<float>::max() ? x : 0.0f;
        }

    if (params.bypass)
    {
        if (latency > 0)
            for (int channel = 0; channel < count; ++channel)
            {
                auto& line = dryDelay[static_cast<size_t> (channel)];
                for (int i = 0; i < numSamples; ++i)
                    channelData[channel][i] = line.step (channelData[channel][i]);
            }
        grDb = 0.0f;
        return;
    }

    const auto measuring = autoStageOn && ! stageSettled;
    double energyIn = 0.0;
    if (measuring)
        for (int i = 0; i < numSamples; ++i)
            energyIn += static_cast<double> (channelData[0][i]) * channelData[0][i];

    const auto mix = static_cast<double> (params.mix);
    const auto withDry = mix < mixFullyWet;
    if (withDry)
        for (int channel = 0; channel < count; ++channel)
        {
            auto& line = dryDelay[static_cast<size_t> (channel)];
            auto* dry = dryScratch.data() + static_cast<size_t> (channel) * scratchStride;
            for (int i = 0; i < numSamples; ++i)
                dry[i] = line.step (channelData[channel][i]);
        }

    switch (station)
    {
        case 0:
        case 1:
            processDynamics (channelData, count, numSamples, false);
            break;
        case 2:
            processDynamics (channelData, count, numSamples, true);
            break;
        case 3:
            processShaper (channelData, count, numSamples);
            break;
        case 4:
            processLimiter (channelData, count, numSamples);
            break;
        default:
            processClipper (channelData, count, numSamples);
            break;
    }

    if (withDry)
        for (int channel = 0; channel < count; ++channel)
        {
            const auto* dry = dryScratch.data() + static_cast<size_t> (channel) * scratchStride;
            auto* samples = channelData[channel];
            for (int i = 0; i < numSamples; ++i)
                samples[i] = static_cast<float> (mix * samples[i] + (1.0 - mix) * dry[i]);
        }

    if (measuring)
        runAutoStage (energyIn, channelData[0], numSamples);

    applyOutputGain (channelData, count, numSamples);
}

void Module::runAutoStage (double energyIn, const float* output, int numSamples) noexcept
{
    double energyOut = 0.0;
    for (int i = 0; i < numSamples; ++i)
        energyOut += static_cast<double> (output[i]) * output[i];

    // Practically silent blocks say nothing about the station's level change.
    if (! (energyIn > numSamples * 1e-8 && energyOut > 1e-12))
        return;

    stageSumIn += energyIn;
    stageSumOut += energyOut;
    stageCount += numSamples;

    if (stageCount > static_cast<std::int64_t> (autoStageMeasureSeconds * rate))
    {
        const auto changeDb = 10.0 * std::log10 (stageSumIn / std::max (stageSumOut, 1e-24));
        autoStageDb = static_cast<float> (std::clamp (changeDb, -autoStageLimitDb, autoStageLimitDb));
        stageHasValue = true;
        if (stageCount > static_cast<std::int64_t> (autoStageSettleSeconds * rate))
            stageSettled = true;
    }
}

void Module::applyOutputGain (float* const* channelData, int numChannels, int numSamples) noexcept
{
    // Single precision, as the gain is: a 250 ms approach applied once per block as a ramp.
    const auto target =
        static_cast<float> (std::pow (10.0, (params.outGainDb + (autoStageOn ? autoStageDb : 0.0f)) / 20.0));
    const auto k = static_cast<float> (std::exp (-numSamples / (outputSmoothingSeconds * rate)));
    const auto g = k * outGainNow + (1.0f - k) * target;

    if (std::abs (g - outGainNow) > 1e-7f)
    {
        const auto step = (g - outGainNow) / static_cast<float> (numSamples);
        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < numSamples; ++i)
                channelData[channel][i] *= outGainNow + step * static_cast<float> (i);
        outGainNow = g;
    }
    else if (std::abs (g - 1.0f) > 1e-7f)
    {
        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < numSamples; ++i)
                channelData[channel][i] *= g;
    }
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

    // The emphasis pair runs over runs of samples, which costs it far less than sample by sample: the
    // pre side ahead of the run, the restore side once the run has its gain.
    std::array<std::array<double, emphasisRun>, 2> preRun, postRun;
    const auto restoreRun = [&] (int start, int length)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            auto& run = postRun[static_cast<size_t> (c)];
            emph[static_cast<size_t> (c)].processPost (run.data(), length);
            for (int n = 0; n < length; ++n)
                channelData[c][start + n] = static_cast<float> (run[static_cast<size_t> (n)]);
        }
    };

    for (int i = 0; i < numSamples; ++i)
    {
        const auto n = static_cast<size_t> (i % emphasisRun);
        if (n == 0 && audioEq && i > 0)
            restoreRun (i - emphasisRun, emphasisRun);
        if (n == 0 && detectorEq)
            for (int c = 0; c < numChannels; ++c)
            {
                const auto length = std::min (emphasisRun, numSamples - i);
                auto& run = preRun[static_cast<size_t> (c)];
                std::copy_n (channelData[c] + i, length, run.begin());
                emph[static_cast<size_t> (c)].processPre (run.data(), length);
            }

        std::array<double, 2> pre {};
        double level = -200.0;

        for (int c = 0; c < numChannels; ++c)
        {
            const auto ch = static_cast<size_t> (c);
            const double x = channelData[c][i];
            pre[ch] = detectorEq ? preRun[ch][n] : x;
            const auto e = feedback ? pre[ch] * prevGain[ch] : pre[ch];

            const auto peakDb = amplitudeDb (e);
            auto channelLevel = peakDb;
            if (blendEff > 0.0)
            {
                meanSquare[ch] = flushed ((1.0 - rmsCoef) * e * e + rmsCoef * meanSquare[ch]);
                channelLevel =
                    blendEff * 10.0 * fastLog10 (std::max (meanSquare[ch], 1e-24)) + (1.0 - blendEff) * peakDb;
            }
            level = std::max (level, channelLevel);
        }

        if (inflate)
        {
            // Instantaneous, sample-wise gain: largest for quiet samples, 1 + Q/2 at the threshold.
            const auto weight = level < upFloorDbEff
                                    ? std::max (0.0, (level - upFloorDbEff) / std::max (floorFadeDb, 1e-6) + 1.0)
                                    : 1.0;
            const auto q = weight * inflateMaxGain;
            for (int c = 0; c < numChannels; ++c)
            {
                const auto ch = static_cast<size_t> (c);
                const double v = audioEq ? pre[ch] : static_cast<double> (channelData[c][i]);
                const auto g = 1.0 + q / (1.0 + std::abs (v) / inflateThreshold);
                largestInflateGain = std::max (largestInflateGain, g);
                if (audioEq)
                    postRun[ch][n] = pre[ch] * g;
                else
                    channelData[c][i] = static_cast<float> (channelData[c][i] * g);
            }
            continue;
        }

        double gain;
        if (! upward)
        {
            const auto over = level - thresholdDb;
            double reduction = 0.0;
            if (feedback)
                reduction = over > 0.0 ? std::min (feedbackReductionCapDb, std::max (ratioEff - 1.0, 0.0) * over) : 0.0;
            else
            {
                const auto width = std::max (kneeEff, 1e-6);
                double out;
                if (2.0 * over < -width)
                    out = level;
                else if (2.0 * std::abs (over) <= width)
                    out = level + (1.0 / ratioEff - 1.0) * (over + width / 2.0) * (over + width / 2.0) / (2.0 * width);
                else
                    out = thresholdDb + over / ratioEff;
                reduction = level - out;
                if (model == optoModel)
                    reduction *= 1.0 + 0.35 * std::min (1.0, reduction / 12.0);
            }

            grHold = std::max (reduction, releaseCoef * grHold + (1.0 - releaseCoef) * reduction);
            auto envelope = grHold;
            if (slowCoef > 0.0)
            {
                grSlow = flushed (slowCoef * grSlow + (1.0 - slowCoef) * grHold);
                envelope = std::max (grHold, grSlow);
            }
            grSmooth = flushed (attackCoef * grSmooth + (1.0 - attackCoef) * envelope);
            gain = grSmooth != 0.0 ? fastExp10 (-grSmooth / 20.0) : 1.0; // most samples need no reduction
            blockReading = std::max (blockReading, grSmooth);
        }
        else
        {
            double boost;
            if (upwardClass == 0) // "Lift"
                boost =
                    level >= thresholdDb ? 0.0 : std::min (upMaxDbEff, (1.0 - 1.0 / ratioEff) * (thresholdDb - level));
            else // "Parallel": a copy held at the threshold, added to the signal
                boost = amplitudeDb (1.0 + parallelGain * fastExp10 (std::min (thresholdDb - level, 0.0) / 20.0));

            if (level < upFloorDbEff) // fade the boost out below the floor so noise is not lifted
                boost *= std::max (0.0, (level - upFloorDbEff) / std::max (floorFadeDb, 1e-6) + 1.0);

            upGainDb = upGainDb > boost ? boost : upRiseCoef * upGainDb + (1.0 - upRiseCoef) * boost;
            gain = upGainDb != 0.0 ? fastExp10 (upGainDb / 20.0) : 1.0;
            blockReading = std::max (blockReading, upGainDb);
        }

        for (int c = 0; c < numChannels; ++c)
        {
            const auto ch = static_cast<size_t> (c);
            prevGain[ch] = gain;
            if (audioEq)
                postRun[ch][n] = pre[ch] * gain;
            else
                channelData[c][i] = static_cast<float> (channelData[c][i] * gain);
        }
    }
    if (audioEq && numSamples > 0)
    {
        const auto lastStart = (numSamples - 1) / emphasisRun * emphasisRun;
        restoreRun (lastStart, numSamples - lastStart);
    }

    grDb = inflate ? static_cast<float> (amplitudeDb (largestInflateGain)) : static_cast<float> (blockReading);
}
} // namespace hx
