#pragma once

#include "EditHistory.h"
#include "EngineSettings.h"
#include "LevelFollower.h"
#include "LoudnessReadout.h"
#include "OutputMeter.h"
#include "OwnerSafeTimer.h"
#include "ProbeGain.h"
#include "SettingsSlots.h"
#include "engine/Chain.h"
#include "engine/ProbeRing.h"
#include "parameters/ParamCache.h"
#include "parameters/ParameterChangeFlag.h"
#include "presets/PresetManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>

/** The plug-in as the host sees it: parameters, state, the audio callback and the readouts the
    editor polls.

    Audio thread: processBlock (under the host's callback lock). Message thread: construction, state,
    and a 4 Hz timer that re-prepares the engine when oversampling or latency class change (inside
    the callback lock, so it never overlaps a block), reports the new latency afterwards and keeps
    the static automatic-gain trim up to date. Everything the editor reads while audio runs is a
    relaxed atomic: a reader may see a value one block old, never a torn or racy one.

    Every pass starts settled: prepareToPlay applies the factor and latency class the parameters ask
    for and measures the trim before the first block. When the host processes offline (an export),
    the audio thread does the timer's work itself at the first block that sees a change, since no
    deadline applies there, so the result no longer depends on how fast the host runs; and a new
    offline pass (a preparation, a reset, or the switch from real time) forgets what the last pass
    learned from the programme, so two exports of the same audio are identical. */
class HalvexAudioProcessor : public juce::AudioProcessor
{
public:
    using OutputMeter = hx::OutputMeter;
    using LevelFollower = hx::LevelFollower;

    /** Builds the plug-in's editor. The editor library sits on top of this one, so the plug-in's
        entry point hands its factory in; a processor made without one has no editor. */
    using EditorFactory = juce::AudioProcessorEditor* (*) (HalvexAudioProcessor&);

    explicit HalvexAudioProcessor (EditorFactory makeEditor = nullptr);
    ~HalvexAudioProcessor() override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    /** The host marks a new pass; an offline one then starts afresh (real time carries on). */
    void reset() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    const juce::String getName() const override { return "Halvex Saturation"; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    bool hasEditor() const override { return editorFactory != nullptr; }
    juce::AudioProcessorEditor* createEditor() override;

    // Presets are the plug-in's own; the host sees a single program.
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}

    juce::AudioProcessorParameter* getBypassParameter() const override;

    /** Snapshots the parameters into station records and rack settings. Audio thread, every block. */
    void pushParameters();

    /** Re-prepares the engine when oversampling or latency class changed; true when it did. */
    bool applyEngineConfigIfChanged();

    /** Tells the host the latency the chain's settings now make when it changed without a new
        preparation (the limiter's lookahead in a class whose floor does not hide it). The timer;
        offline the audio thread, at the block of the change. */
    void reportChainLatency();

    /** The six station records the parameters ask for, with the push macro applied. */
    std::array<hx::ModuleParams, hx::numStations> stationRecords() const;

    /** Measures the static automatic-gain trim again when something that matters changed since the
        last measurement; true when it measured. The 4 Hz timer, prepareToPlay, and offline the
        audio thread. */
    bool refreshAutoGainTrim();

    // message thread -------------------------------------------------------------------------
    juce::AudioProcessorValueTreeState apvts;
    hx::presets::Manager presetManager;
    hx::ParamCache cache;
    /** Raised by any change of the parameters the station records are made of. */
    hx::ParameterChangeFlag stationChanges { apvts, hx::ParamCache::stationValueIds() };
    hx::Chain chain;
    /** Settings A and B to compare; the one not live travels with the state. */
    hx::SettingsSlots abSlots { apvts, presetManager };
    /** The user's edits, to undo and redo; kept for as long as the instance lives, never saved. */
    hx::EditHistory history { *this };

    /** Makes settings slot A (0) or B (1) live, as one step of the history. */
    void selectSettingsSlot (int slot);
    /** Copies one slot into the other ("A→B", "B→A") as one step of the history. Into the slot that is
        not live, undo puts back what it held; into the live slot the settings load as a preset does,
        and the load's gestures are the step. */
    void copySettingsSlot (int from, int to);

    // audio thread (read by tests and, later, the engine) -------------------------------------
    double lastSampleRate = 48000.0;
    int lastBlockSize = 512;
    // Written under the callback lock; the timer compares them first without it.
    std::atomic<int> appliedOsChoice { -1 };
    std::atomic<int> appliedLatencyClass { -1 };
    hx::ChainConfig lastConfig;
    // The station values of the last records pushed to the chain; false until there are some, and
    // again after the chain is prepared (it then wants every record afresh).
    hx::ParamCache::StationValues pushedStationValues {};
    std::atomic<bool> stationValuesPushed { false };
    /** The preset manager's read token of the last whole settings pushed to the chain. */
    unsigned pushedApplyToken = 0;
    /** The chain's latency after the last block's settings, for the timer to report. */
    std::atomic<int> chainLatency { 0 };
    LevelFollower inputFollower, outputFollower;
    OutputMeter outputMeter;

    // editor surface: written by the audio thread, read anywhere -------------------------------
    std::array<std::atomic<int>, hx::numStations> displayOrder { 0, 1, 2, 3, 4, 5 };
    hx::ProbeRing inputRing, outputRing;
    /** The ring of a listening point: 0 the input, 1..6 after station probe − 1, 7 (or more) the output. */
    const hx::ProbeRing& probeRing (int probe) const
    {
        if (probe < 1)
            return inputRing;
        return probe <= hx::numStations ? chain.taps[static_cast<size_t> (probe - 1)].ring : outputRing;
    }
    /** The editor's analyser names the listening point it reads (numbered as for probeRing), and
        stops when it closes: from the next block on, only what it reads records (the input ring for
        its dry trace while it is open, and the tap or the output ring it listens to; see
        hx::Chain::listenAt). Any thread. */
    void readProbe (int probe) noexcept { probeBeingRead.store (probe, std::memory_order_relaxed); }
    /** The reader of `probe` closed; a reader that has named another probe since keeps it. */
    void stopReadingProbe (int probe) noexcept { probeBeingRead.compare_exchange_strong (probe, noProbe); }
    static constexpr int noProbe = -1;
    std::array<std::atomic<float>, hx::numStations> stationGrDb {};
    std::array<std::atomic<float>, hx::numStations> stationCrestBackDb {};
    std::array<std::atomic<float>, hx::numStations> stationAutoStageDb {};
    std::array<std::atomic<bool>, hx::numStations> stationAutoStageSettled {};
    std::atomic<float> inputCrestDb { 0.0f }, outputCrestDb { 0.0f };
    std::atomic<float> autoGainDb { 0.0f };
    std::atomic<float> inputPeakDb { -100.0f }, outputPeakDb { -100.0f };
    std::atomic<bool> autoGainMatched { true };
    std::atomic<float> outShortCrestDb { 0.0f }, outLongCrestDb { 0.0f }, outRangeDb { 0.0f };
    std::atomic<float> outHotPercent { 0.0f }, outOvershootDb { 0.0f };
    std::atomic<int> outMaxRunSamples { 0 };
    /** Slow linear peak of the input, held through silence. */
    std::atomic<float> sourcePeak { 0.0f };
    /** Loudness of the input and the output, measured on the message thread from taps the audio
        thread fills (on the heap: the taps hold a second of stereo each). */
    const std::unique_ptr<hx::LoudnessReadout> loudness = std::make_unique<hx::LoudnessReadout>();

    // automatic-gain trim: measured on the message thread, taken over by the audio thread -------
    std::atomic<float> autoTrimDb { 0.0f };
    /** Incremented when a measurement should restart the live refinement of Auto (Static). */
    std::atomic<int> autoTrimGeneration { 0 };

private:
    const EditorFactory editorFactory;

    // the trim measurement and what it was last made for: the timer's, prepareToPlay's, or offline
    // the audio thread's, one at a time ---------------------------------------------------------
    /** Held for a whole refresh, and wherever the probe is prepared. */
    juce::CriticalSection trimLock;
    hx::ProbeGain trimProbe;
    std::array<hx::ModuleParams, hx::numStations> trimParams {};
    std::array<int, hx::numStations> trimOrder {};
    std::array<float, hx::numStations> trimStageDb {};
    float trimInGainDb = 0.0f;
    bool trimPeakValid = false;
    bool trimCacheValid = false;
    /** Set by prepareToPlay, possibly on another thread: measure again without announcing it. */
    std::atomic<bool> trimRemeasure { false };

    // offline passes --------------------------------------------------------------------------
    /** False until an offline block has started a pass, and again after a reset or a real-time block. */
    std::atomic<bool> offlinePassOpen { false };
    /** Audio thread: the running offline pass has heard a signal (until then a new trim is taken at once). */
    bool passHeardSignal = false;
    /** The last block was processed offline: a preparation right after it may be a host's
        re-activation in the middle of an export. */
    std::atomic<bool> lastBlockOffline { false };
    /** A preparation left the start of the pass to the next block. */
    std::atomic<bool> startPending { false };
    /** Set by the editor, read by the audio thread at each block. */
    std::atomic<int> probeBeingRead { noProbe };
    /** Audio thread: the input and output rings recorded the last block. */
    bool inputRingRecording = false, outputRingRecording = false;
    static constexpr std::int64_t unknownPosition = -1;
    /** Audio thread: the timeline position where the last offline block ended, when the host told it. */
    std::int64_t offlineNextPosition = unknownPosition;

    /** Four times a second on the message thread: engine settings, latency and trim catch up with
        the parameters. Made last and stopped first, so that it never sees the processor half made. */
    std::unique_ptr<hx::OwnerSafeTimer> timer;
    void timerCallback();
    /** What prepareToPlay does at the last prepared rate and block size: the engine as the parameters
        ask, the trim measured for them and taken at once, the latency reported. */
    void startPass();
    /** Audio thread, real time: what preparing again with nothing to prepare would do, without
        allocating: the rack and the meters start clean. */
    void restartInRealTime() noexcept;
    /** Forgets the programme's level and the correction learned on it, as a fresh instance has none. */
    void forgetProgramme();
    /** Offline only, audio thread: what the timer would do, at the block that sees the change. A
        block that does not carry on the last pass (position, in samples, unknownPosition when the
        host tells none) starts a new one. */
    void followChangesOffline (std::int64_t position);
    /** The host's timeline position of the block being processed, in samples. */
    std::int64_t blockPosition() const;
    /** The engine runs at this rate and block size with every setting the parameters ask for. */
    bool isPreparedAsAsked (double sampleRate, int maximumBlockSize) const;
    void refreshTrimOffline();
    bool holdsParameterValues (const juce::ValueTree& state) const;
    hx::EngineSettings requestedEngineSettings() const;
    /** The engine was last configured for the factor and latency class these settings ask for. */
    bool engineFollows (const hx::EngineSettings& settings) const;
    void configureEngine (const hx::EngineSettings& settings);
    void updateSourcePeak (const juce::AudioBuffer<float>& buffer, int numChannels);
    /** True while the analyser reads `ring`; one that starts being read again starts cleared. */
    static bool recordsWhileRead (hx::ProbeRing& ring, bool& recording, bool isRead) noexcept;
    /** Writes the mean of the channels, sample by sample, to an analyser ring. */
    static void recordChannelMean (hx::ProbeRing& ring, const juce::AudioBuffer<float>& buffer, int numChannels) noexcept;
    void pushChainGlobals();
    void updateStationReadouts();
    /** The crest, loudness-range, peak and gain figures, with their logarithms. */
    void publishMeterFigures();
    static constexpr int figuresInterval = 256;
    /** Samples since the figures were last published; the interval at preparation, so that the
        first block publishes them. */
    int samplesSinceFigures = figuresInterval;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HalvexAudioProcessor)
};
