#pragma once

#include "ModuleParams.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace hx
{
/** Raw value pointers of every parameter the engine reads, bound once by ID, so that the audio
    thread turns parameters into records without lookups or string work.

    bind runs once on the message thread before any snapshot; snapshot runs on the audio thread
    every block and on the message thread for the trim measurement. Both only load the framework's
    atomic raw values, so a record taken during a host's multi-parameter change may mix old and
    new values, which nothing needs to be consistent. */
class ParamCache
{
public:
    /** Per-station slots, in binding order. */
    struct Slot
    {
        enum : int
        {
            bypass,
            mix,
            pos,
            thresh,
            ratio,
            attack,
            release,
            knee,
            blend,
            rmswin,
            upmax,
            upfloor,
            model,
            drive,
            hard,
            asym,
            ceiling,
            look,
            nbox,
            outGain,
            autoStage,
            emphOn,
            emphMir,
            emphRoute,
            emphScope,
            firstBand, // then for each band: type, f, g, q, on
            musOn = firstBand + 5 * 4,
            musNote,
            musG,
            musQ,
            musH,
            count
        };
    };

    /** Slots of one band, after the band's first slot. */
    struct BandSlot
    {
        enum : int
        {
            type,
            freq,
            gain,
            q,
            on,
            count
        };
    };

    void bind (juce::AudioProcessorValueTreeState& state);

    /** The IDs of every parameter stationValues reads, the push depth last. */
    static juce::StringArray stationValueIds();

    /** The record of station 0..5 (the caller keeps to that range). Allocates nothing. */
    ModuleParams snapshot (int station) const;

    /** The raw value of a station slot; 0 when unbound. */
    float stationValue (int station, int slot) const;

    /** Every raw value the station records are made of: each station's slots, then the push depth.
        Two readings with the same bits make the same records, so a block can tell from them alone,
        for a fraction of the work of the records, that nothing the stations hear has changed. */
    using StationValues = std::array<float, numStations * Slot::count + 1>;
    StationValues stationValues() const;

    // Global slots, read by the processor. Null until bound.
    std::atomic<float>* latencyClass = nullptr;
    std::atomic<float>* osFactor = nullptr;
    std::atomic<float>* globalMix = nullptr;
    std::atomic<float>* outCeiling = nullptr;
    std::atomic<float>* autogainMode = nullptr;
    std::atomic<float>* outGain = nullptr;
    std::atomic<float>* inGain = nullptr;
    std::atomic<float>* push = nullptr;
    std::atomic<float>* bypass = nullptr;
    std::atomic<float>* delta = nullptr;

    /** The value behind a global slot, 0 when absent. */
    static float read (const std::atomic<float>* slot);

private:
    std::array<std::array<std::atomic<float>*, Slot::count>, numStations> stationSlots {};
};
} // namespace hx
