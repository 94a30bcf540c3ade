#include "HalvexAudioProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
// The input trim steps by 0.1 dB: anything closer than half a step is the same setting.
constexpr float inputTrimToleranceDb = 0.05f;
// Auto stages keep refining by fractions of a dB for seconds; only a move larger than this is worth
// a measurement, so the probe does not run on every refinement.
constexpr float stageToleranceDb = 0.25f;
// Blocks at or below this leave the source peak alone: a peak above it means real signal arrived.
constexpr float silentPeak = 1e-4f;
// Before any signal the probe plays at -60 dBFS, where compressors with ordinary thresholds rest.
constexpr double quietProbePeak = 0.001;
} // namespace

bool HalvexAudioProcessor::refreshAutoGainTrim()
{
    constexpr auto relaxed = std::memory_order_relaxed;
    // The timer and an offline audio block may both get here when the host switches modes.
    const juce::ScopedLock probeLock (trimLock);

    // What the rack would process now, as the audio thread builds it; the readouts may be a block
    // old, which the measurement does not mind.
    const auto records = stationRecords();
    std::array<int, hx::numStations> order {};
    std::array<float, hx::numStations> stageDb {};
    for (size_t station = 0; station < order.size(); ++station)
    {
        order[station] = displayOrder[station].load (relaxed);
        stageDb[station] = stationAutoStageDb[station].load (relaxed);
    }
    const auto peak = sourcePeak.load (relaxed);
    const auto peakValid = peak > silentPeak;
    const auto inGainDb = hx::ParamCache::read (cache.inGain);

    // Taken whatever the decision: a request that prepareToPlay makes while the measurement below
    // runs then waits for the next tick instead of being cleared at the end of this one.
    const auto remeasure = trimRemeasure.exchange (false);

    const auto settingsChanged = ! trimCacheValid || records != trimParams || order != trimOrder ||
                                 std::abs (inGainDb - trimInGainDb) > inputTrimToleranceDb;
    auto stagesMoved = false;
    for (size_t station = 0; station < stageDb.size(); ++station)
        stagesMoved = stagesMoved || std::abs (stageDb[station] - trimStageDb[station]) > stageToleranceDb;
    const auto firstSignal = peakValid && ! trimPeakValid;

    if (! settingsChanged && ! remeasure && ! stagesMoved && ! firstSignal)
        return false;

    // The user changed something that matters: the automatic gain measures the programme through the
    // new settings afresh. The first real signal, a new sample rate or the auto stages' own drift only
    // refresh the figure quietly: the automatic gain already follows the programme itself.
    const auto announce = settingsChanged;

    const auto trimDb = trimProbe.measureDb (records,
                                             order,
                                             std::max (static_cast<double> (peak), quietProbePeak),
                                             stageDb,
                                             inGainDb);

    // The trim is stored before the generation moves: an audio block that sees the new generation
    // and then reads the trim gets the new one.
    autoTrimDb.store (static_cast<float> (trimDb));
    if (announce)
        autoTrimGeneration.fetch_add (1);

    trimParams = records;
    trimOrder = order;
    trimStageDb = stageDb;
    trimInGainDb = inGainDb;
    trimPeakValid = peakValid;
    trimCacheValid = true;
    return true;
}
