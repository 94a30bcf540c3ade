#pragma once

#include "engine/AutoGain.h"
#include "engine/DelayLine.h"
#include "engine/EmphasisEq.h"
#include "engine/Module.h"
#include "engine/OutputCeiling.h"
#include "engine/OutputGuard.h"
#include "engine/PolyphaseOversampler.h"
#include "engine/ProbeTap.h"
#include "engine/Remembered.h"
#include "parameters/ModuleParams.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>

namespace hx
{
/** The rack: input trim and dry split, oversampling, the rack-wide emphasis pairs, six stations in the
    user's order, downsampling, latency alignment, automatic gain, global mix or delta listening,
    output volume, and last the output guard, which keeps every sample at or under +24 dBFS whatever
    is set and does nothing at all below that (OutputGuard).

    Two complete station sets let a change of order or bypass crossfade over 20 ms from the running
    set into a freshly reset one instead of switching; the second set costs memory always and CPU
    only during a crossfade. The processed path is delayed so that it lines up with the dry path at
    the latency reported to the host, which never falls below the latency class's floor.

    When the rack oversamples, the downsampling filter reshapes the peaks that the stations left, and
    the whole-rack pairs' restore sides boost what the stations left in a cut band; where the limiter
    defines the output, an output ceiling after both holds the limiter's ceiling at the host rate
    (OutputCeiling). Its delay is part of the latency at every order wherever it can be needed: at every
    factor above 1x, and at 1x while a whole-rack pair is on (the Normal and Mastering floors take it
    in at the limiter's default lookahead; in the Live class it adds 1 ms).

    Silence costs next to nothing once the rack has come to rest. A block of silence that finds every
    running state of the oversampling, the whole-rack pairs, the heard stations, the tap being read,
    the alignment delay and the output ceiling at rest (positive zeros, unity in the limiters'
    windows, no glide or crossfade under way) and leaves them so, with silence coming out, proves that
    the next block of silence of the same length would do exactly the same again; from then on each
    such block skips that work and only moves on what time moves: delay and window positions, the read
    tap's ring, the crest followers (fed their zeros as before). The dry path, the automatic gain, the mix and the
    output guard run as always. Any new setting, order or preparation wakes the rack.

    process runs on the audio thread and never allocates; prepare, setOsFactor and setLatencyClass
    run on the message thread while no block is processed (the processor holds its callback lock). */
class Chain
{
public:
    Chain();

    void prepare (double newSampleRate, int newBlockSize, int numChannels);
    void reset() noexcept;
    /** Forgets what the programme taught the rack (the auto stages' gains, the automatic gain's level
        and correction), so that a new pass over other audio runs as in a new instance. Prepare or
        reset after it. */
    void forgetProgramme() noexcept;
    /** Ends a running crossfade at once: the set holding the newest order becomes the one heard, so
        the rack never falls back to an order it already left. */
    void completeCrossfade() noexcept;
    void setLatencyClass (LatencyClass newClass);
    /** Asks for an oversampling factor; the latency class and the sample rate may cap it. */
    void setOsFactor (int factor);

    void setModuleParams (int stationIndex, const ModuleParams& record) noexcept;
    void setConfig (const ChainConfig& config) noexcept;
    /** The records and order set next are a whole new setting (a preset, the other A/B slot): they
        go to a copy of the running set, running state and all, which fades in over the crossfade, so
        that a jump in drive or gain is heard as a change, never as a click. Until the fade ends,
        records and orders go to the copy alone. */
    void fadeToNewSettings() noexcept;

    /** The whole-rack emphasis pair of a station (0..5) on the given channel, as last designed (with
        its gains scaled down where the pairs together would restore beyond their budget); Off in every
        band while the station's pair is not on the whole rack. */
    const EmphasisEq& rackEmphasis (int stationIndex, int channel) const noexcept
    {
        return rackEq[static_cast<size_t> (std::clamp (channel, 0, 1))][static_cast<size_t> (std::clamp (stationIndex, 0, numStations - 1))];
    }

    /** In place. Blocks longer than prepared are processed in prepared-size slices. */
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    void recomputeLatency() noexcept;
    void runSet (int set, float* const* channelData, int numChannels, int numSamples) noexcept;

    // audio thread: settings written by the processor once per block --------------------------
    float wetMix = 1.0f;
    bool deltaListen = false;
    float outputGainDb = 0.0f;
    float inputGainDb = 0.0f;

    // read by the processor -------------------------------------------------------------------
    double sampleRate = 48000.0;
    int blockSize = 512;
    int channels = 2;
    int osFactor = 4;
    int latencyClass = static_cast<int> (LatencyClass::Normal);
    int latencySamples = 0;
    int activeSet = 0;
    std::array<std::array<Module, numStations>, 2> sets;
    std::array<ChainConfig, 2> configs;
    int fadePos = -1;
    int fadeLength = 0;
    /** The running crossfade brings new settings, not only a new order: the set faded out keeps the
        old ones until the fade ends. */
    bool fadeBringsSettings = false;
    /** How much crest each station took away, as of the last refreshCrestBack. */
    std::array<float, numStations> crestBackDb {};
    /** Brings crestBackDb up to date for every station measured since the last call: the logarithms
        it takes are a readout's business, not every block's. */
    void refreshCrestBack() noexcept;
    /** The analyser's recorders after each station; only the one listenAt names records. */
    std::array<ProbeTap, numStations> taps;
    /** Names the station (0..5) whose tap the analyser reads, or none (any other value): only that
        tap runs, since nothing else reads the taps, and the frame pays for none while no analyser is
        open. A tap that starts being read again starts afresh (reset: its ring cleared, its filters
        at rest), so that it never shows what it recorded the last time. Audio thread, between
        blocks; allocates nothing (the clearing is a pass over the ring). */
    void listenAt (int station) noexcept;
    /** The station whose tap records, or −1. */
    int listenedStation() const noexcept { return listened; }
    /** Its trim hand-over is written by the processor once per block. */
    AutoGain autoGain;
    /** Off, every block of silence runs in full: for comparing the two. */
    bool skipsSilence = true;
    /** True while blocks of silence skip the resting rack's work. */
    bool isResting() const noexcept { return restingLength > 0; }

private:
    void processSlice (float* const* channelData, int numChannels, int numSamples) noexcept;
    /** From the upsampling to the output ceiling: the work a resting rack skips. */
    void processWet (float* const* channelData, int numChannels, int numSamples) noexcept;
    /** True when processWet over numSamples of silence, after the block that just ran, would give
        silence and leave every state it touches as it is but for positions. */
    bool restsInSilence (int numChannels, int numSamples) const noexcept;
    /** What processWet over silence does to a resting rack: positions, rings and followers move on. */
    void passSilence (int numChannels, int numSamples) noexcept;
    /** Something changed that silence has not been seen to leave at rest. */
    void wake() noexcept { restingLength = restCandidateLength = 0; }
    /** Stations whose crest followers moved since the last refreshCrestBack, one bit each. */
    unsigned crestMoved = 0;
    void crossfadeInto (int set, const ChainConfig& config) noexcept;
    /** The set heard once the running crossfade (if any) is over. */
    size_t headingSet() const noexcept { return static_cast<size_t> (fadePos >= 0 ? 1 - activeSet : activeSet); }
    /** The set faded in becomes the one heard; the other takes its settings again. */
    void finishCrossfade() noexcept;
    /** Designs the rack pair of station `changed` from its settings, then keeps the active pairs
        together within the restore budget (RestoreBudget.h), all with one factor on their gains. */
    void designRackPairs (size_t changed) noexcept;
    /** The active rack pairs' pre sides (restore false) or restore sides over the oversampled block. */
    void runRackPairs (float* const* channelData, int numChannels, int numSamples, bool restore) noexcept;
    /** True when, in the order the rack is heading for, the limiter is the last engaged station and
        its own frame keeps its level: fully wet, no output gain above 0 dB, no auto stage. The
        whole-rack pairs restoring after it do not count: the output ceiling takes their lift out. */
    bool limiterDefinesOutput() const noexcept;
    /** True where something after the limiter can lift its peaks: the downsampling filter or a
        whole-rack pair's restore side. At 1x with no whole-rack pair, the limiter's output is the
        rack's, sample for sample, and the output ceiling is left out along with its delay. */
    bool ceilingInPath() const noexcept;

    /** Peak against mean square on channel 0, before or after a station. */
    struct CrestFollower
    {
        double peak = 0.0, meanSquare = 0.0, smoothing = 0.0;
        double crestDb() const noexcept;

        /** Feeds follower k the samples of samples[k], for k below numFollowers, two to a vector:
            pairs of vectors side by side, as each recursion waits on itself only. */
        static void pushEach (CrestFollower* const* followers,
                              const float* const* samples,
                              int numFollowers,
                              int numSamples) noexcept;

    private:
        template<int P>
        static void pushTogether (CrestFollower* const* followers,
                                  const float* const* samples,
                                  int numSamples) noexcept;
        /** Three or four followers in one vector of four doubles, where the processor has AVX. */
        static void pushFour (CrestFollower* const* followers,
                              const float* const* samples,
                              int numFollowers,
                              int numSamples) noexcept;
    };

    /** The crest and tap work of the heard set, done after its stations have run, on copies of channel 0
        between them, so that the twelve followers run side by side. */
    void measureStations (const int* stations, int numPlaces, int numSamples) noexcept;

    int requestedOsFactor = 4;
    PolyphaseOversampler oversampler;
    OutputCeiling outputCeiling;
    OutputGuard outputGuard;
    bool isPrepared = false;
    int moduleLatencySum = -1;
    std::array<DelayLine, 2> wetDelay, dryDelay;
    juce::AudioBuffer<float> dryBuffer, altBuffer;
    std::array<std::array<EmphasisEq, numStations>, 2> rackEq;
    std::array<bool, numStations> rackEqActive {};
    std::array<EqParams, numStations> rackEqParams {};
    std::array<bool, numStations> rackEqFresh {};
    bool anyRackEq = false;
    /** The factor on every rack pair's gains that keeps their restore within budget; 1 as set. */
    double rackLiftFactor = 1.0;
    std::array<CrestFollower, numStations> crestIn, crestOut;
    /** Channel 0 of the heard set before its first station (channel 0) and after each place. */
    juce::AudioBuffer<float> placeStreams;
    /** Where each place's stream of the last block lies: its own channel of placeStreams, or the
        place before's where a station handed its input on untouched. */
    std::array<const float*, numStations + 1> placeRead {};
    float outputGainNow = 1.0f, inputGainNow = 1.0f;
    RememberedPowerOfTen inputGain, outputGain, ceilingGain;
    /** The station whose tap records (listenAt), or −1. */
    int listened = -1;
    /** The slice length at which silence is skipped; 0 while the rack is awake. */
    int restingLength = 0;
    /** The last slice was silence that left the rack at rest, at this length; 0 otherwise. */
    int restCandidateLength = 0;
};
} // namespace hx
