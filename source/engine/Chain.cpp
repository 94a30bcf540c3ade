#include "Chain.h"

#include "CpuFeatures.h"
#include "FastMath.h"
#include "Finite.h"
#include "RestoreBudget.h"
#include "Silence.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace hx
{
namespace
{
    constexpr double crossfadeSeconds = 0.02;
    constexpr double crestAveragingSeconds = 0.3;
    constexpr double crestPeakDecay = 0.99999;
    constexpr double delayLineSeconds = 0.06; // longest alignment delay: the largest oversampler and lookahead
    constexpr int limiterStation = 4;

    /** The least latency each class reports, so that a host sees the same figure whatever the
        oversampling and lookahead within the class. */
    double minimumLatencySeconds (int latencyClass)
    {
        switch (latencyClass)
        {
            case 0:
                return 0.0;
            case 2:
                return 0.01;
            default:
                return 0.003;
        }
    }

    int classCap (int latencyClass)
    {
        switch (latencyClass)
        {
            case 0:
                return 1;
            case 2:
                return 16;
            default:
                return 4;
        }
    }
} // namespace

Chain::Chain()
{
    for (auto& set : sets)
        for (int station = 0; station < numStations; ++station)
            set[static_cast<size_t> (station)].station = station;
    rackEqFresh.fill (true);
}

void Chain::prepare (double newSampleRate, int newBlockSize, int numChannels)
{
    sampleRate = newSampleRate;
    blockSize = std::max (newBlockSize, 1);
    channels = std::clamp (numChannels, 1, 2);

    // Above 96 kHz the audio is already wide enough; 16x there would run at over 3 MHz.
    osFactor = sampleRate > 96000.0 ? std::min (requestedOsFactor, 4) : requestedOsFactor;

    const auto stages = std::max (0, static_cast<int> (std::lround (std::log2 (std::max (osFactor, 1)))));
    oversampler.prepare (stages, blockSize);
    outputCeiling.prepare (sampleRate, osFactor > 1);
    outputGuard.prepare (sampleRate);
    isPrepared = true;

    const auto oversampledRate = osFactor * sampleRate;
    for (auto& set : sets)
        for (auto& module : set)
            module.prepare (oversampledRate, osFactor * blockSize, channels);

    for (auto& tap : taps)
        tap.prepare (sampleRate, osFactor);

    const auto crestSmoothing = std::exp (-1.0 / (crestAveragingSeconds * oversampledRate));
    for (auto* followers : { &crestIn, &crestOut })
        for (auto& follower : *followers)
            follower = { 0.0, 0.0, crestSmoothing };

    const auto delaySize = std::max (static_cast<int> (std::ceil (delayLineSeconds * sampleRate)) + 8, 1) + 1;
    for (auto* lines : { &wetDelay, &dryDelay })
        for (auto& line : *lines)
            line.setSize (delaySize);

    fadeLength = static_cast<int> (osFactor * (sampleRate * crossfadeSeconds));

    // A re-preparation in the middle of a crossfade completes it (reset below ends the fade).
    completeCrossfade();

    if (altBuffer.getNumSamples() != osFactor * blockSize + 8)
        altBuffer.setSize (2, osFactor * blockSize + 8);
    if (placeStreams.getNumSamples() != osFactor * blockSize)
        placeStreams.setSize (numStations + 1, osFactor * blockSize);
    if (dryBuffer.getNumSamples() != blockSize + 8)
        dryBuffer.setSize (2, blockSize + 8);

    autoGain.prepare (sampleRate, static_cast<int> (std::ceil (delayLineSeconds * sampleRate)) + 8);

    moduleLatencySum = -1;
    rackEqFresh.fill (true);
    recomputeLatency();
    reset();
}

void Chain::completeCrossfade() noexcept
{
    // While fading, the set being faded in is the other one (see setConfig).
    if (fadePos >= 0)
        finishCrossfade();
    wake();
}

void Chain::finishCrossfade() noexcept
{
    activeSet = 1 - activeSet;
    fadePos = -1;
    if (! fadeBringsSettings)
        return;

    // Outside a fade both sets hold the same settings, so that a later change of order fades into
    // the rack as it is set.
    fadeBringsSettings = false;
    auto& heard = sets[static_cast<size_t> (activeSet)];
    for (auto& module : sets[static_cast<size_t> (1 - activeSet)])
        module.setParams (heard[static_cast<size_t> (module.station)].params);
}

void Chain::reset() noexcept
{
    wake();
    crestBackDb.fill (0.0f);
    crestMoved = 0;
    for (auto* followers : { &crestIn, &crestOut })
        for (auto& follower : *followers)
            follower.peak = follower.meanSquare = 0.0;
    for (auto& tap : taps)
        tap.reset();

    for (auto& set : sets)
        for (auto& module : set)
            module.reset();
    for (auto& channelPairs : rackEq)
        for (auto& pair : channelPairs)
            pair.reset();

    for (auto* lines : { &wetDelay, &dryDelay })
        for (auto& line : *lines)
            line.clear();
    oversampler.reset();
    outputCeiling.reset();
    outputGuard.reset();
    autoGain.reset();

    outputGainNow = static_cast<float> (outputGain (outputGainDb / 20.0));
    inputGainNow = static_cast<float> (inputGain (inputGainDb / 20.0));

    fadePos = -1;
    fadeBringsSettings = false;
    altBuffer.clear();
    dryBuffer.clear();
}

void Chain::forgetProgramme() noexcept
{
    wake();
    for (auto& set : sets)
        for (auto& module : set)
            module.forgetAutoStage();
    autoGain.forgetProgramme();
}

void Chain::setLatencyClass (LatencyClass newClass)
{
    latencyClass = static_cast<int> (newClass);
    recomputeLatency();
}

void Chain::setOsFactor (int factor)
{
    requestedOsFactor = factor <= 0 ? 1 : std::min (factor, classCap (latencyClass));
    const auto effective = sampleRate > 96000.0 ? std::min (requestedOsFactor, 4) : requestedOsFactor;
    if (effective != osFactor)
        prepare (sampleRate, blockSize, channels);
}

void Chain::recomputeLatency() noexcept
{
    if (! isPrepared)
        return;

    wake();
    moduleLatencySum = 0;
    for (const auto& module : sets[headingSet()])
        moduleLatencySum += module.latency; // a bypassed station still delays by its latency

    const auto ceilingLatency = ceilingInPath() ? outputCeiling.latencySamples() : 0;
    const auto processedLatency = static_cast<int> (std::lround (oversampler.getLatencyInSamples())) +
                                  moduleLatencySum / std::max (osFactor, 1) + ceilingLatency;
    const auto floorSamples = static_cast<int> (std::round (minimumLatencySeconds (latencyClass) * sampleRate));
    latencySamples = std::max (processedLatency, floorSamples);

    for (auto& line : wetDelay)
        line.setDelay (std::max (latencySamples - processedLatency, 0));
    for (auto& line : dryDelay)
        line.setDelay (latencySamples);
    autoGain.setInputDelay (latencySamples);
}

void Chain::setModuleParams (int stationIndex, const ModuleParams& record) noexcept
{
    if (stationIndex < 0 || stationIndex >= numStations)
        return;

    const auto i = static_cast<size_t> (stationIndex);
    for (size_t set = 0; set < sets.size(); ++set)
    {
        // New settings on their way in leave the set faded out as it was, and take their output gain
        // at once: the crossfade is their approach.
        if (fadeBringsSettings && set != headingSet())
            continue;
        auto& module = sets[set][i];
        if (! module.initialised || ! (module.params == record))
            wake();
        module.setParams (record);
        if (fadeBringsSettings)
            module.settleOutputGain();
    }

    const auto active = record.emphOn && record.emphRoute != 0 && record.emphScope == 1;
    const auto eq = active ? record.eq : EqParams {};

    // Designing a pair is cheap but not free; it happens only when a setting really changed.
    if (rackEqFresh[i] || active != rackEqActive[i] || ! (eq == rackEqParams[i]))
    {
        rackEqActive[i] = active;
        rackEqParams[i] = eq;
        designRackPairs (i);
        rackEqFresh[i] = false;
    }

    const auto ceilingWasInPath = ceilingInPath();
    anyRackEq = std::any_of (rackEqActive.begin(), rackEqActive.end(), [] (bool on) { return on; });
    if (ceilingInPath() != ceilingWasInPath)
        outputCeiling.reset(); // whatever its delay still holds was heard long ago

    auto sum = 0;
    for (const auto& module : sets[headingSet()])
        sum += module.latency;
    if (sum != moduleLatencySum || ceilingInPath() != ceilingWasInPath)
        recomputeLatency();
}

void Chain::designRackPairs (size_t changed) noexcept
{
    const auto design = [this] (size_t station, double factor)
    {
        const auto settings = factor == 1.0 ? rackEqParams[station] : withGainsScaled (rackEqParams[station], factor);
        for (auto& channelPairs : rackEq)
            channelPairs[station].setParams (settings, osFactor * sampleRate);
    };

    // Pairs shrunk to the budget before start again from their own settings.
    for (size_t station = 0; station < rackEq[0].size(); ++station)
        if (station == changed || (rackLiftFactor != 1.0 && rackEqActive[station]))
            design (station, 1.0);

    std::array<const EmphasisEq*, numStations> active {};
    auto numActive = 0;
    for (size_t station = 0; station < rackEq[0].size(); ++station)
        if (rackEqActive[station])
            active[static_cast<size_t> (numActive++)] = &rackEq[0][station];

    rackLiftFactor = fitRestoreLift (active.data(),
                                     numActive,
                                     [&] (double factor)
                                     {
                                         for (size_t station = 0; station < rackEq[0].size(); ++station)
                                             if (rackEqActive[station])
                                                 design (station, factor);
                                     });
}

void Chain::crossfadeInto (int set, const ChainConfig& config) noexcept
{
    configs[static_cast<size_t> (set)] = config;
    for (auto& module : sets[static_cast<size_t> (set)])
        module.reset();
    fadePos = 0;
}

void Chain::fadeToNewSettings() noexcept
{
    wake();
    if (fadePos < 0)
    {
        // A copy of what plays, running state included, is what the new settings would turn it into
        // without a fade. Both sets are prepared alike, so copying reuses their storage.
        const auto incoming = static_cast<size_t> (1 - activeSet);
        sets[incoming] = sets[static_cast<size_t> (activeSet)];
        configs[incoming] = configs[static_cast<size_t> (activeSet)];
        fadePos = 0;
    }
    // Within a running fade the set fading in takes the new settings as they come.
    fadeBringsSettings = true;
}

void Chain::setConfig (const ChainConfig& config) noexcept
{
    const auto other = 1 - activeSet;
    const auto fading = fadePos >= 0;

    // The order being faded in is the newest; a config equal to it is no change.
    if (config == configs[static_cast<size_t> (fading ? other : activeSet)])
        return;
    wake();

    if (fadeBringsSettings)
    {
        // An order set with the new settings, or while they fade in: it is theirs.
        configs[headingSet()] = config;
        return;
    }

    if (fading && config == configs[static_cast<size_t> (activeSet)])
    {
        // A change undone within the crossfade: turn the fade around instead of restarting it. The
        // raised cosine is symmetric, so the output continues without a step and ends in the set
        // that already runs the wanted order, its state intact.
        activeSet = other;
        fadePos = std::max (fadeLength - fadePos, 0);
        return;
    }

    crossfadeInto (other, config);
}

template<int P>
void Chain::CrestFollower::pushTogether (CrestFollower* const* followers,
                                         const float* const* samples,
                                         int numSamples) noexcept
{
    // Two followers to a vector of two doubles, P vectors side by side; lane by lane the arithmetic
    // of one follower: peak = max(|x|, decay · peak), meanSquare = (1 − s) · x · x + s · meanSquare.
    using Lanes = double __attribute__ ((vector_size (16)));
    using Bits = long long __attribute__ ((vector_size (16)));
    constexpr auto magnitudeBits = static_cast<long long> (~(1ULL << 63));

    std::array<Lanes, P> peak, meanSquare, smoothing;
    for (int p = 0; p < P; ++p)
    {
        const auto& a = *followers[2 * p];
        const auto& b = *followers[2 * p + 1];
        const auto i = static_cast<size_t> (p);
        peak[i] = Lanes { a.peak, b.peak };
        meanSquare[i] = Lanes { a.meanSquare, b.meanSquare };
        smoothing[i] = Lanes { a.smoothing, b.smoothing };
    }

    for (int n = 0; n < numSamples; ++n)
        for (int p = 0; p < P; ++p)
        {
            const auto i = static_cast<size_t> (p);
            const Lanes x { samples[2 * p][n], samples[2 * p + 1][n] };
            const auto magnitude = (Lanes) ((Bits) x & Bits { magnitudeBits, magnitudeBits });
            const auto decayed = crestPeakDecay * peak[i];
            peak[i] = magnitude < decayed ? decayed : magnitude; // std::max, lane by lane
            meanSquare[i] = (1.0 - smoothing[i]) * x * x + smoothing[i] * meanSquare[i];
        }

    for (int p = 0; p < P; ++p)
        for (int lane = 0; lane < 2; ++lane)
        {
            followers[2 * p + lane]->peak = peak[static_cast<size_t> (p)][lane];
            followers[2 * p + lane]->meanSquare = meanSquare[static_cast<size_t> (p)][lane];
        }
}

__attribute__ ((target ("avx"))) void Chain::CrestFollower::pushFour (CrestFollower* const* followers,
                                                                      const float* const* samples,
                                                                      int numFollowers,
                                                                      int numSamples) noexcept
{
    // Lane by lane the arithmetic of pushTogether (AVX without FMA rounds each step alike); lanes past
    // numFollowers follow a copy of the first and are dropped.
    using Lanes = double __attribute__ ((vector_size (32)));
    using Floats = float __attribute__ ((vector_size (16)));
    using Bits = decltype (Lanes {} < Lanes {});
    constexpr auto magnitudeBits = static_cast<long long> (~(1ULL << 63));

    std::array<const float*, 4> sources;
    Lanes peak, meanSquare, smoothing;
    for (int j = 0; j < 4; ++j)
    {
        const auto& follower = *followers[j < numFollowers ? j : 0];
        sources[static_cast<size_t> (j)] = samples[j < numFollowers ? j : 0];
        peak[j] = follower.peak;
        meanSquare[j] = follower.meanSquare;
        smoothing[j] = follower.smoothing;
    }

    for (int n = 0; n < numSamples; ++n)
    {
        Floats now;
        for (int j = 0; j < 4; ++j)
            now[j] = sources[static_cast<size_t> (j)][n];
        // Widened lane by lane, which GCC makes one conversion of the whole vector.
        Lanes x;
        for (int j = 0; j < 4; ++j)
            x[j] = now[j];
        const auto magnitude = (Lanes) ((Bits) x & magnitudeBits);
        const auto decayed = crestPeakDecay * peak;
        peak = magnitude < decayed ? decayed : magnitude; // std::max, lane by lane
        meanSquare = (1.0 - smoothing) * x * x + smoothing * meanSquare;
    }

    for (int j = 0; j < numFollowers; ++j)
    {
        followers[j]->peak = peak[j];
        followers[j]->meanSquare = meanSquare[j];
    }
}

void Chain::CrestFollower::pushEach (CrestFollower* const* followers,
                                     const float* const* samples,
                                     int numFollowers,
                                     int numSamples) noexcept
{
    auto k = 0;
    if (cpuHasAvx)
        for (; numFollowers - k >= 3; k += 4)
            pushFour (followers + k, samples + k, std::min (numFollowers - k, 4), numSamples);
    for (; k + 4 <= numFollowers; k += 4)
        pushTogether<2> (followers + k, samples + k, numSamples);
    if (k + 2 <= numFollowers)
    {
        pushTogether<1> (followers + k, samples + k, numSamples);
        k += 2;
    }
    if (k < numFollowers)
    {
        // A lone follower runs in a vector with a scratch one.
        CrestFollower scratch;
        CrestFollower* const pair[] { followers[k], &scratch };
        const float* const pairSamples[] { samples[k], samples[k] };
        pushTogether<1> (pair, pairSamples, numSamples);
    }
}

double Chain::CrestFollower::crestDb() const noexcept
{
    if (! (peak > 1e-9 && meanSquare > 1e-24))
        return 0.0;
    // Per station and block: the fast logarithm, within 2e-11 dB of the library's (FastMath.h).
    return 20.0 * fastLog10 (peak) - 10.0 * fastLog10 (meanSquare);
}

void Chain::runSet (int set, float* const* channelData, int numChannels, int numSamples) noexcept
{
    auto& modules = sets[static_cast<size_t> (set)];
    const auto& order = configs[static_cast<size_t> (set)].order;

    // What a bypassed station hands on is finite, which spares the next station its check.
    auto isFinite = false;
    const auto runStation = [&] (int station)
    {
        auto& module = modules[static_cast<size_t> (station)];
        const auto untouched = module.process (channelData, numChannels, numSamples, isFinite);
        isFinite = module.params.bypass && module.channels >= numChannels;
        return untouched;
    };

    if (numSamples <= 0 || set != activeSet)
    {
        for (const auto station : order)
            if (station >= 0 && station < numStations)
                runStation (station);
        return;
    }

    // The heard set also measures each station's crest and feeds the analyser's taps, from copies of
    // channel 0 before the first station and after each, once the stations have run.
    // A station that hands its input on untouched leaves its place reading the place before's copy.
    std::array<int, numStations> ran {};
    auto numRan = 0;
    placeStreams.copyFrom (0, 0, channelData[0], numSamples);
    placeRead[0] = placeStreams.getReadPointer (0);
    for (const auto station : order)
    {
        if (station < 0 || station >= numStations)
            continue;
        // A station that comes round again measures what it had first.
        if (std::find (ran.begin(), ran.begin() + numRan, station) != ran.begin() + numRan)
        {
            measureStations (ran.data(), numRan, numSamples);
            if (placeRead[static_cast<size_t> (numRan)] != placeRead[0])
                placeStreams.copyFrom (0, 0, placeRead[static_cast<size_t> (numRan)], numSamples);
            numRan = 0;
        }
        const auto untouched = runStation (station);
        ran[static_cast<size_t> (numRan++)] = station;
        const auto place = static_cast<size_t> (numRan);
        if (untouched)
            placeRead[place] = placeRead[place - 1];
        else
        {
            placeStreams.copyFrom (numRan, 0, channelData[0], numSamples);
            placeRead[place] = placeStreams.getReadPointer (numRan);
        }
    }
    measureStations (ran.data(), numRan, numSamples);
}

void Chain::measureStations (const int* stations, int numPlaces, int numSamples) noexcept
{
    std::array<CrestFollower*, 2 * numStations> followers {};
    std::array<const float*, 2 * numStations> followed {};
    for (int place = 0; place < numPlaces; ++place)
    {
        const auto j = static_cast<size_t> (stations[place]);
        const auto k = static_cast<size_t> (place);
        followers[2 * k] = &crestIn[j];
        followed[2 * k] = placeRead[k];
        followers[2 * k + 1] = &crestOut[j];
        followed[2 * k + 1] = placeRead[k + 1];
    }

    // Followers that would only repeat another's work copy its result: bit for bit what their own
    // work would give. Such a leader holds the same state and hears the very same stream, not merely
    // equal samples: a bypassed station, the case this is for, hands on the stream itself. In place
    // order the followers of one stream stand side by side, so the search looks back only over those.
    std::array<int, 2 * numStations> leaderOf {};
    std::array<CrestFollower*, 2 * numStations> runFollowers {};
    std::array<const float*, 2 * numStations> runFollowed {};
    const auto numFollowers = 2 * numPlaces;
    for (int k = 0; k < numFollowers; ++k)
    {
        const auto j = static_cast<size_t> (k);
        leaderOf[j] = -1;
        for (auto m = j; m-- > 0 && followed[m] == followed[j];)
            if (leaderOf[m] < 0 && std::memcmp (followers[j], followers[m], sizeof (CrestFollower)) == 0)
            {
                leaderOf[j] = static_cast<int> (m);
                break;
            }
    }
    auto numRun = 0;
    for (int k = 0; k < numFollowers; ++k)
        if (leaderOf[static_cast<size_t> (k)] < 0)
        {
            runFollowers[static_cast<size_t> (numRun)] = followers[static_cast<size_t> (k)];
            runFollowed[static_cast<size_t> (numRun++)] = followed[static_cast<size_t> (k)];
        }
    CrestFollower::pushEach (runFollowers.data(), runFollowed.data(), numRun, numSamples);
    for (int k = 0; k < numFollowers; ++k)
        if (const auto leader = leaderOf[static_cast<size_t> (k)]; leader >= 0)
            *followers[static_cast<size_t> (k)] = *followers[static_cast<size_t> (leader)];

    for (int place = 0; place < numPlaces; ++place)
        crestMoved |= 1u << stations[place];

    // Only the tap the analyser reads records; nothing else reads the taps.
    for (int place = 0; place < numPlaces; ++place)
        if (stations[place] == listened)
            taps[static_cast<size_t> (listened)].push (placeRead[static_cast<size_t> (place) + 1], numSamples);
}

void Chain::listenAt (int station) noexcept
{
    const auto wanted = station >= 0 && station < numStations ? station : -1;
    if (wanted == listened)
        return;
    listened = wanted;
    // What the tap recorded when it was last read is long stale: it starts as a new one.
    if (listened >= 0)
        taps[static_cast<size_t> (listened)].reset();
}

void Chain::refreshCrestBack() noexcept
{
    for (size_t station = 0; station < crestBackDb.size(); ++station)
        if ((crestMoved >> station) & 1u)
            crestBackDb[station] =
                static_cast<float> (std::max (crestIn[station].crestDb() - crestOut[station].crestDb(), 0.0));
    crestMoved = 0;
}

void Chain::runRackPairs (float* const* channelData, int numChannels, int numSamples, bool restore) noexcept
{
    // In runs of samples, which costs a pair far less than sample by sample, both channels of a pair
    // side by side; the signal stays in double precision from the first pair to the last.
    constexpr int runLength = 256;
    const auto count = std::min (numChannels, static_cast<int> (rackEq.size()));
    std::array<std::array<double, runLength>, 2> runs;
    const std::array<double*, 2> runData { runs[0].data(), runs[1].data() };
    for (int start = 0; start < numSamples; start += runLength)
    {
        const auto length = std::min (runLength, numSamples - start);
        for (int channel = 0; channel < count; ++channel)
            std::copy_n (channelData[channel] + start, length, runs[static_cast<size_t> (channel)].begin());
        for (size_t k = 0; k < rackEqActive.size(); ++k)
        {
            // Pre sides in station order, restore sides in the reverse order.
            const auto station = restore ? rackEqActive.size() - 1 - k : k;
            if (! rackEqActive[station])
                continue;
            const std::array<EmphasisEq*, 2> pairs { &rackEq[0][station], &rackEq[1][station] };
            if (restore)
                EmphasisEq::processPost (pairs.data(), runData.data(), count, length);
            else
                EmphasisEq::processPre (pairs.data(), runData.data(), count, length);
        }
        for (int channel = 0; channel < count; ++channel)
            for (int n = 0; n < length; ++n)
                channelData[channel][start + n] =
                    static_cast<float> (runs[static_cast<size_t> (channel)][static_cast<size_t> (n)]);
    }
}

bool Chain::ceilingInPath() const noexcept
{
    return osFactor > 1 || anyRackEq;
}

bool Chain::limiterDefinesOutput() const noexcept
{
    const auto heading = headingSet();
    const auto& order = configs[heading].order;
    for (auto place = order.rbegin(); place != order.rend(); ++place)
    {
        if (*place < 0 || *place >= numStations)
            continue;
        const auto& params = sets[heading][static_cast<size_t> (*place)].params;
        if (params.bypass)
            continue;
        return *place == limiterStation && params.mix >= Module::fullyWetMix && params.outGainDb <= 0.0f &&
               ! params.autoStage;
    }
    return false;
}

void Chain::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto numChannels = std::min (channels, buffer.getNumChannels());
    const auto numSamples = buffer.getNumSamples();
    if (numChannels <= 0 || numSamples <= 0 || ! isPrepared)
        return;

    // Some hosts send more samples than they announced; every buffer here is sized for blockSize.
    std::array<float*, 2> slice {};
    for (int start = 0; start < numSamples; start += blockSize)
    {
        for (int channel = 0; channel < numChannels; ++channel)
            slice[static_cast<size_t> (channel)] = buffer.getWritePointer (channel) + start;
        processSlice (slice.data(), numChannels, std::min (blockSize, numSamples - start));
    }
}

void Chain::processSlice (float* const* channelData, int numChannels, int numSamples) noexcept
{
    // A non-finite input sample is taken as silence here, at the door: past it, the dry path would
    // carry it to the output (0 x NaN is NaN even at full wet) and the oversampling filters and rack
    // emphasis pairs would keep it in their states for good.
    auto silentInput = true;
    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto* samples = channelData[channel];
        if (! allFinite (samples, numSamples))
            for (int i = 0; i < numSamples; ++i)
                if (! std::isfinite (samples[i]))
                    samples[i] = 0.0f;
        silentInput = silentInput && isSilent (samples, numSamples);
    }

    // Dry split before the input trim, so that the dry path and delta compare with the untouched input.
    // The trim's gain is positive, so silence leaves it as it came.
    const auto inputTarget = static_cast<float> (inputGain (inputGainDb / 20.0));
    const auto inputStep = (inputTarget - inputGainNow) / static_cast<float> (numSamples);
    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto* samples = channelData[channel];
        auto* dry = dryBuffer.getWritePointer (channel);
        std::copy_n (samples, numSamples, dry);
        dryDelay[static_cast<size_t> (channel)].process (dry, numSamples);
        autoGain.pushInputs (channel, samples, numSamples);
        if (! silentInput)
            for (int i = 0; i < numSamples; ++i)
                samples[i] *= inputGainNow + static_cast<float> (i) * inputStep;
    }
    inputGainNow = inputTarget;

    // A trim low enough can take sound to silence.
    if (! silentInput)
    {
        silentInput = true;
        for (int channel = 0; channel < numChannels && silentInput; ++channel)
            silentInput = isSilent (channelData[channel], numSamples);
    }
    silentInput = silentInput && skipsSilence;

    auto wetSilent = false;
    if (silentInput && restingLength == numSamples)
    {
        passSilence (numChannels, numSamples);
        wetSilent = true;
    }
    else
    {
        processWet (channelData, numChannels, numSamples);
        auto rests = silentInput;
        for (int channel = 0; channel < numChannels && rests; ++channel)
            rests = isSilent (channelData[channel], numSamples);
        rests = rests && restsInSilence (numChannels, numSamples);
        // Two blocks in a row: the second started from a resting state, so what it did is what
        // every further block of silence from such a state does.
        restingLength = rests && restCandidateLength == numSamples ? numSamples : 0;
        restCandidateLength = rests ? numSamples : 0;
    }

    for (int channel = 0; channel < numChannels; ++channel)
        autoGain.pushOutputs (channel, channelData[channel], numSamples);

    // The static trim's live correction waits for every engaged auto stage to find its gain.
    const auto& heard = sets[static_cast<size_t> (activeSet)];
    autoGain.stagesSettled = std::none_of (
        heard.begin(),
        heard.end(),
        [] (const Module& module) { return ! module.params.bypass && module.autoStageOn && ! module.stageSettled; });
    const auto automaticGain = autoGain.updateAndGetGain (numSamples);

    const auto volumeTarget = static_cast<float> (outputGain (outputGainDb / 20.0));
    const auto volumeStep = (volumeTarget - outputGainNow) / static_cast<float> (numSamples);
    // Silent wet and dry mix to the positive zeros the channels already hold: every gain and both mix
    // weights are at or above zero.
    auto drySilent = wetSilent;
    for (int channel = 0; channel < numChannels && drySilent; ++channel)
        drySilent = isSilent (dryBuffer.getReadPointer (channel), numSamples);
    for (int channel = 0; channel < numChannels && ! drySilent; ++channel)
    {
        auto* samples = channelData[channel];
        const auto* dry = dryBuffer.getReadPointer (channel);
        for (int i = 0; i < numSamples; ++i)
        {
            const double volume = outputGainNow + static_cast<float> (i) * volumeStep;
            const auto wet = samples[i] * automaticGain;
            const auto mixed = deltaListen ? wet - dry[i] : (1.0 - wetMix) * dry[i] + wet * wetMix;
            samples[i] = static_cast<float> (mixed * volume);
        }
    }
    outputGainNow = volumeTarget;

    outputGuard.process (channelData, numChannels, numSamples);
}

void Chain::processWet (float* const* channelData, int numChannels, int numSamples) noexcept
{
    auto up = oversampler.up (channelData, numChannels, numSamples);
    const auto oversampledLength = numSamples * oversampler.getFactor();

    if (anyRackEq)
        runRackPairs (up.data(), numChannels, oversampledLength, false);

    if (fadePos < 0)
        runSet (activeSet, up.data(), numChannels, oversampledLength);
    else
    {
        std::array<float*, 2> alt {};
        for (int channel = 0; channel < numChannels; ++channel)
        {
            alt[static_cast<size_t> (channel)] = altBuffer.getWritePointer (channel);
            std::copy_n (up[static_cast<size_t> (channel)], oversampledLength, alt[static_cast<size_t> (channel)]);
        }

        runSet (activeSet, up.data(), numChannels, oversampledLength);
        runSet (1 - activeSet, alt.data(), numChannels, oversampledLength);

        const auto span = static_cast<double> (std::max (fadeLength, 1));
        for (int channel = 0; channel < numChannels; ++channel)
        {
            auto* heard = up[static_cast<size_t> (channel)];
            const auto* incoming = alt[static_cast<size_t> (channel)];
            for (int i = 0; i < oversampledLength; ++i)
            {
                const auto w =
                    0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * std::min (fadePos + i, fadeLength) / span);
                heard[i] = static_cast<float> ((1.0 - w) * heard[i] + w * incoming[i]);
            }
        }

        fadePos += oversampledLength;
        if (fadePos >= fadeLength)
            finishCrossfade();
    }

    if (anyRackEq)
        runRackPairs (up.data(), numChannels, oversampledLength, true);

    oversampler.down (channelData, numChannels, numSamples);
    for (int channel = 0; channel < numChannels; ++channel)
        wetDelay[static_cast<size_t> (channel)].process (channelData[channel], numSamples);

    // After the alignment delay, so that a splice where a new lookahead changes that delay is caught too.
    if (ceilingInPath())
    {
        const auto ceilingDb = sets[static_cast<size_t> (activeSet)][limiterStation].params.ceilingDb;
        // The limiter's own arithmetic, so that both hold the very same ceiling.
        const auto ceiling = static_cast<float> (ceilingGain (ceilingDb / 20.0));
        outputCeiling.process (channelData, numChannels, numSamples, limiterDefinesOutput(), ceiling);
    }
}

bool Chain::restsInSilence (int numChannels, int numSamples) const noexcept
{
    if (fadePos >= 0 || ! oversampler.holdsSilence())
        return false;

    for (size_t station = 0; station < rackEq[0].size(); ++station)
        if (rackEqActive[station])
            for (int channel = 0; channel < numChannels; ++channel)
                if (! rackEq[static_cast<size_t> (channel)][station].holdsSilence())
                    return false;

    // The heard set's stations, each heard once (one that comes round again is left awake), at
    // rest with their taps, and every stream the followers and taps were fed silent.
    const auto oversampledLength = numSamples * oversampler.getFactor();
    const auto& modules = sets[static_cast<size_t> (activeSet)];
    std::array<bool, numStations> heard {};
    auto numPlaces = 0;
    for (const auto station : configs[static_cast<size_t> (activeSet)].order)
    {
        if (station < 0 || station >= numStations)
            continue;
        const auto j = static_cast<size_t> (station);
        if (heard[j] || ! modules[j].restsInSilence (numChannels, oversampledLength) ||
            (station == listened && ! taps[j].holdsSilence()))
            return false;
        heard[j] = true;
        ++numPlaces;
    }
    for (int place = 0; place <= numPlaces; ++place)
        if (! isSilent (placeRead[static_cast<size_t> (place)], oversampledLength))
            return false;

    for (int channel = 0; channel < numChannels; ++channel)
        if (! wetDelay[static_cast<size_t> (channel)].holdsSilence())
            return false;
    return ! ceilingInPath() || outputCeiling.restsInSilence (limiterDefinesOutput());
}

void Chain::passSilence (int numChannels, int numSamples) noexcept
{
    // The oversampling filters and the whole-rack pairs hold zeros and have no positions; the
    // channels already hold the silence that would come out.
    const auto oversampledLength = numSamples * oversampler.getFactor();
    auto& modules = sets[static_cast<size_t> (activeSet)];

    // The block that found the rack at rest left every stream silent, and resting writes none.
    const auto* silence = placeStreams.getReadPointer (0);
    std::array<CrestFollower*, 2 * numStations> moving {};
    std::array<const float*, 2 * numStations> fed {};
    auto numMoving = 0;
    for (const auto station : configs[static_cast<size_t> (activeSet)].order)
    {
        if (station < 0 || station >= numStations)
            continue;
        const auto j = static_cast<size_t> (station);
        modules[j].passSilence (numChannels, oversampledLength);
        if (station == listened)
            taps[j].passSilence (oversampledLength);
        // A follower at zero stays there; one still decaying takes its zeros, as measureStations feeds them.
        for (auto* follower : { &crestIn[j], &crestOut[j] })
            if (! isSilent (follower->peak) || ! isSilent (follower->meanSquare))
            {
                moving[static_cast<size_t> (numMoving)] = follower;
                fed[static_cast<size_t> (numMoving++)] = silence;
            }
    }
    if (numMoving > 0)
    {
        CrestFollower::pushEach (moving.data(), fed.data(), numMoving, oversampledLength);
        for (const auto station : configs[static_cast<size_t> (activeSet)].order)
            if (station >= 0 && station < numStations)
                crestMoved |= 1u << station;
    }

    for (int channel = 0; channel < numChannels; ++channel)
        wetDelay[static_cast<size_t> (channel)].passSilence (numSamples);
    if (ceilingInPath())
        outputCeiling.passSilence (numChannels, numSamples, limiterDefinesOutput());
}
} // namespace hx
