#include "plugin/ProbeGain.h"
#include "plugin/HalvexAudioProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numeric>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

//==============================================================================
// The probe signal

struct ProbeRate
{
    double hostRate;
    int factor;

    friend void PrintTo (const ProbeRate& r, std::ostream* os) { *os << r.hostRate << " Hz x" << r.factor; }
};

class ProbeSignal : public testing::TestWithParam<ProbeRate>
{
};

TEST_P (ProbeSignal, LastsThreeHundredMillisecondsAtTheOversampledRateAndPeaksAtOne)
{
    const auto [hostRate, factor] = GetParam();
    hx::ProbeGain probe;
    probe.prepare (hostRate, 2, factor);

    EXPECT_EQ (probe.probeSignal.size(), static_cast<size_t> (0.3 * hostRate * factor));
    const auto peak = std::accumulate (probe.probeSignal.begin(),
                                       probe.probeSignal.end(),
                                       0.0f,
                                       [] (float m, float x) { return std::max (m, std::abs (x)); });
    EXPECT_EQ (peak, 1.0f) << "the largest sample divided by itself is exactly one";
}

INSTANTIATE_TEST_SUITE_P (Rates,
                          ProbeSignal,
                          testing::Values (ProbeRate { 44100.0, 1 },
                                           ProbeRate { 48000.0, 4 },
                                           ProbeRate { 96000.0, 2 },
                                           ProbeRate { 48000.0, 16 }));

TEST (ProbeSignal, IsTheSameOnEveryBuild)
{
    hx::ProbeGain probe;
    probe.prepare (48000.0, 2, 1);

    // Computed once from the generator, the pink filter and the normalisation, outside this code. The
    // first click starts at sample 1200, so these samples are pure pink noise: they lean negative
    // (mean -0.21 against an RMS of 0.25 over the whole probe), as the slow pole of the pink filter
    // wanders over the first 20 ms. The normalisation divides by a peak that passes through sin and
    // exp, which may round differently by an ulp elsewhere; that moves the sum by about 1e-5, a changed
    // seed, filter or click level by whole units.
    const auto sum = std::accumulate (probe.probeSignal.begin(), probe.probeSignal.begin() + 1000, 0.0);
    EXPECT_NEAR (sum, -212.1833157, 1e-4);

    hx::ProbeGain again;
    again.prepare (48000.0, 1, 1);
    EXPECT_EQ (again.probeSignal, probe.probeSignal) << "every build of the probe gives the same samples";
}

TEST (ProbeSignal, ClicksEveryFiftyMillisecondsOfItsOwnRate)
{
    // The noise runs sample by sample from the same seed at any rate, while the clicks sit every 50 ms
    // of the probe's own rate. Scaled to the same normalisation, the probes at 48 kHz and 44.1 kHz
    // therefore differ only where either has a click: at half a period and then every period.
    hx::ProbeGain at48k, at44k;
    at48k.prepare (48000.0, 2, 1);
    at44k.prepare (44100.0, 2, 1);
    const auto& a = at48k.probeSignal;
    const auto& b = at44k.probeSignal;
    const auto length = std::min (a.size(), b.size());

    std::vector<double> ratios;
    for (size_t i = 0; i < length; ++i)
        if (std::abs (b[i]) > 0.05f)
            ratios.push_back (static_cast<double> (a[i]) / b[i]);
    std::nth_element (ratios.begin(), ratios.begin() + static_cast<long> (ratios.size() / 2), ratios.end());
    const auto scale = ratios[ratios.size() / 2]; // the clicks touch too few samples to move the median

    constexpr size_t clickLength = 64;
    std::vector<bool> inClick (length, false);
    std::vector<size_t> clickStarts;
    for (const size_t period : { size_t { 2400 }, size_t { 2205 } }) // 50 ms at 48 kHz and at 44.1 kHz
        for (auto start = period / 2; start < length; start += period)
        {
            clickStarts.push_back (start);
            for (size_t i = start; i < std::min (start + clickLength, length); ++i)
                inClick[i] = true;
        }

    std::vector<double> difference (length);
    for (size_t i = 0; i < length; ++i)
        difference[i] = std::abs (a[i] - scale * b[i]);

    // Both probes round the same noise to float twice (before and after the normalisation).
    for (size_t i = 0; i < length; ++i)
    {
        if (! inClick[i])
        {
            ASSERT_LT (difference[i], 1e-5) << "sample " << i << " differs outside every click";
        }
    }

    for (const auto start : clickStarts)
        if (start + clickLength <= length)
        {
            const auto largest = *std::max_element (difference.begin() + static_cast<long> (start),
                                                    difference.begin() + static_cast<long> (start + clickLength));
            // A click peaks at about 0.75 before the normalisation by about 1.6.
            EXPECT_GT (largest, 0.2) << "no click at sample " << start;
        }
}

TEST (ProbeGain, MeasuresNothingBeforeItIsPrepared)
{
    hx::ProbeGain probe;
    const std::array<hx::ModuleParams, hx::numStations> records {};
    EXPECT_EQ (probe.measureDb (records, { 0, 1, 2, 3, 4, 5 }, 0.5, {}, 6.0), 0.0);
}

//==============================================================================
// The measurement's shortcuts give the full measurement's result, bit for bit

/** A station record that uses much of what the station can do: a model, the RMS detector, the
    station's own emphasis pair on the audio path with a bell and the musical bank, a dry share. */
hx::ModuleParams busyRecord (int model, float mix)
{
    hx::ModuleParams record;
    record.model = model;
    record.mix = mix;
    record.threshDb = -30.0f;
    record.peakRmsBlend = 0.5f;
    record.driveDb = 9.0f;
    record.asymmetry = 0.4f;
    record.ceilingDb = -3.0f;
    record.upFloorDb = -70.0f;
    record.outGainDb = 1.5f;
    record.emphOn = true;
    record.emphScope = 0;
    record.emphRoute = 2;
    record.eq.bands[0] = { 1, 800.0f, 6.0f, 1.0f, true };
    record.eq.musicalOn = true;
    return record;
}

struct ChannelCase
{
    int station;
    int model;
    float mix;

    friend void PrintTo (const ChannelCase& c, std::ostream* os)
    {
        *os << "station " << c.station << ", model " << c.model << ", mix " << c.mix;
    }
};

class StationChannels : public testing::TestWithParam<ChannelCase>
{
};

// The probe processes one channel for the host's two: that holds only while a station fed the same
// signal on both channels gives the same output on both, and the same as with one channel.
TEST_P (StationChannels, IdenticalChannelsComeOutAsOne)
{
    const auto [station, model, mix] = GetParam();
    hx::ProbeGain probe;
    probe.prepare (48000.0, 2, 2);
    const auto& in = probe.probeSignal;
    const auto length = static_cast<int> (in.size());

    std::vector<float> left (in), right (in), mono (in);
    for (auto* samples : { &left, &right, &mono })
        for (auto& x : *samples)
            x *= 2.0f; // +6 dBFS: every station works hard

    const auto run = [&] (std::vector<float*> channelData)
    {
        hx::Module module;
        module.station = station;
        module.prepare (probe.rate, length, static_cast<int> (channelData.size()));
        module.setParams (busyRecord (model, mix));
        module.reset();
        module.process (channelData.data(), static_cast<int> (channelData.size()), length);
    };
    run ({ left.data(), right.data() });
    run ({ mono.data() });

    for (size_t i = 0; i < in.size(); ++i)
    {
        ASSERT_EQ (left[i], right[i]) << "sample " << i;
        ASSERT_EQ (left[i], mono[i]) << "sample " << i;
    }
}

std::vector<ChannelCase> everyStationAndModel()
{
    // Five compressor models, three upward classes, nine saturation curves, four limiter models and
    // five clipper modes.
    const int models[hx::numStations] { 5, 5, 3, 9, 4, 5 };
    std::vector<ChannelCase> cases;
    for (int station = 0; station < hx::numStations; ++station)
        for (int model = 0; model < models[station]; ++model)
            for (const auto mix : { 1.0f, 0.5f })
                cases.push_back ({ station, model, mix });
    return cases;
}

INSTANTIATE_TEST_SUITE_P (EveryStationAndModel, StationChannels, testing::ValuesIn (everyStationAndModel()));

TEST (ProbeGain, ResumedMeasurementsEqualFreshOnes)
{
    // One probe measures a run of changes and may resume each measurement after the places that did
    // not change; a fresh probe measures each from the start.
    struct Rack
    {
        std::array<hx::ModuleParams, hx::numStations> params;
        std::array<int, hx::numStations> order { 0, 1, 2, 3, 4, 5 };
        std::array<float, hx::numStations> stageDb {};
        double sourcePeak = 0.5;
        double inGainDb = 0.0;
    };
    using Change = std::function<void (Rack&)>;

    const std::pair<const char*, Change> changes[] {
        { "the first measurement", [] (Rack&) {} },
        { "nothing", [] (Rack&) {} },
        { "the last station", [] (Rack& r) { r.params[5].driveDb = 4.0f; } },
        { "the last station again", [] (Rack& r) { r.params[5].driveDb = 5.0f; } },
        { "a middle station", [] (Rack& r) { r.params[3].driveDb = 3.0f; } },
        { "the last station after a middle one", [] (Rack& r) { r.params[5].driveDb = 6.0f; } },
        { "a middle station's auto stage gain",
          [] (Rack& r)
          {
              r.params[2].autoStage = true;
              r.stageDb[2] = 2.0f;
          } },
        { "the last station after that", [] (Rack& r) { r.params[5].driveDb = 7.0f; } },
        { "that gain alone", [] (Rack& r) { r.stageDb[2] = -1.0f; } },
        { "the first station", [] (Rack& r) { r.params[0].threshDb = -40.0f; } },
        { "the last station before a new order", [] (Rack& r) { r.params[5].driveDb = 2.0f; } },
        { "the order of the last two", [] (Rack& r) { std::swap (r.order[4], r.order[5]); } },
        { "a station bypassed", [] (Rack& r) { r.params[4].bypass = true; } },
        { "the source peak", [] (Rack& r) { r.sourcePeak = 0.2; } },
        { "the input trim", [] (Rack& r) { r.inGainDb = 3.0; } },
        { "an emphasis band of the last station", [] (Rack& r) { r.params[4].eq.bands[0].gainDb = -4.0f; } },
        { "back to an earlier rack", [] (Rack& r) { r.params[0].threshDb = -30.0f; } },
        { "the last station once more", [] (Rack& r) { r.params[5].driveDb = 8.0f; } },
    };

    Rack rack;
    for (int station = 0; station < hx::numStations; ++station)
        rack.params[static_cast<size_t> (station)] = busyRecord (1, station == 1 ? 0.5f : 1.0f);

    hx::ProbeGain resuming;
    resuming.prepare (48000.0, 2, 2);
    for (const auto& [what, change] : changes)
    {
        change (rack);
        hx::ProbeGain fresh;
        fresh.prepare (48000.0, 2, 2);
        const auto expected = fresh.measureDb (rack.params, rack.order, rack.sourcePeak, rack.stageDb, rack.inGainDb);
        EXPECT_EQ (resuming.measureDb (rack.params, rack.order, rack.sourcePeak, rack.stageDb, rack.inGainDb), expected)
            << "after a change of " << what;
    }

    resuming.prepare (44100.0, 2, 2);
    hx::ProbeGain fresh;
    fresh.prepare (44100.0, 2, 2);
    EXPECT_EQ (resuming.measureDb (rack.params, rack.order, rack.sourcePeak, rack.stageDb, rack.inGainDb),
               fresh.measureDb (rack.params, rack.order, rack.sourcePeak, rack.stageDb, rack.inGainDb))
        << "after a new rate";
}

//==============================================================================
// The trim through the processor

/** A prepared processor whose trim refresh is called by hand, as its timer would. */
struct TrimHarness
{
    HalvexAudioProcessor processor;

    TrimHarness() { processor.prepareToPlay (sampleRate, blockSize); }

    void set (const juce::String& id, float plainValue)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    void bypassEveryStation()
    {
        for (const auto& desc : hx::moduleDescs())
            set (juce::String (desc.prefix) + "_bypass", 1.0f);
    }

    /** One silent block: the rack order reaches the processor's readouts, the source peak stays. */
    void runSilentBlock()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        buffer.clear();
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }

    void setSourcePeak (float peak) { processor.sourcePeak.store (peak); }
    void setAutoStageDb (int station, float db) { processor.stationAutoStageDb[static_cast<size_t> (station)] = db; }

    float trimDb() const { return processor.autoTrimDb.load(); }
    int generation() const { return processor.autoTrimGeneration.load(); }

    struct Outcome
    {
        bool measured, announced;
    };

    Outcome refresh()
    {
        const auto before = generation();
        const auto measured = processor.refreshAutoGainTrim();
        EXPECT_LE (generation() - before, 1) << "one measurement announces at most once";
        return { measured, generation() != before };
    }
};

using Settings = std::vector<std::pair<const char*, float>>;

struct FigureCase
{
    const char* name;
    Settings settings; // on a rack with every station bypassed
    float sourcePeak;
    double expectedDb;
    double toleranceDb;

    friend void PrintTo (const FigureCase& c, std::ostream* os) { *os << c.name; }
};

class TrimFigures : public testing::TestWithParam<FigureCase>
{
};

TEST_P (TrimFigures, MatchKnownRacks)
{
    const auto& c = GetParam();
    TrimHarness harness;
    harness.bypassEveryStation();
    for (const auto& [id, value] : c.settings)
        harness.set (id, value);
    harness.processor.prepareToPlay (sampleRate, blockSize); // oversampling and latency class as set
    harness.setSourcePeak (c.sourcePeak);

    ASSERT_TRUE (harness.refresh().measured);
    EXPECT_NEAR (harness.trimDb(), c.expectedDb, c.toleranceDb) << c.name;
}

// A compressor with its threshold at 0 dBFS and the probe 12 dB or more below it is a plain gain
// stage: its output gain.
INSTANTIATE_TEST_SUITE_P (
    Racks,
    TrimFigures,
    testing::Values (
        // The bypassed limiter delays the probe by its lookahead; the probe's loudest click lies well
        // inside the compared range either way, so only the float rounding of the probe level remains.
        FigureCase { "everything bypassed", {}, 0.5f, 0.0, 1e-3 },
        FigureCase { "everything bypassed at 16x",
                     { { "latency_class", 2.0f }, { "os_factor", 4.0f } },
                     0.5f,
                     0.0,
                     1e-3 },
        FigureCase { "input trim plus 6 dB", { { "in_gain", 6.0f } }, 0.5f, -6.0, 1e-3 },
        FigureCase { "input trim minus 12 dB at 1x",
                     { { "in_gain", -12.0f }, { "latency_class", 0.0f } },
                     0.5f,
                     12.0,
                     1e-3 },
        // 12 dB into the limiter brings the loudest click down to the -1 dB ceiling exactly; the
        // reference is the untrimmed probe at 0 dBFS. At 1x and 48 kHz that click lies 175 ms in,
        // inside the compared range, so the reference peak is 1 (float rounding only).
        FigureCase {
            "limiter at its ceiling",
            { { "lim_bypass", 0.0f }, { "lim_ceiling", -1.0f }, { "in_gain", 12.0f }, { "latency_class", 0.0f } },
            1.0f,
            1.0,
            1e-3 },
        // 48 dB of gain or loss in the rack: the trim stops at its range.
        FigureCase {
            "clamped at plus 24 dB",
            { { "in_gain", -24.0f }, { "fast_bypass", 0.0f }, { "fast_thresh", 0.0f }, { "fast_out_gain", -24.0f } },
            0.5f,
            24.0,
            0.0 },
        FigureCase {
            "clamped at minus 24 dB",
            { { "in_gain", 24.0f }, { "fast_bypass", 0.0f }, { "fast_thresh", 0.0f }, { "fast_out_gain", 24.0f } },
            0.01f,
            -24.0,
            0.0 }),
    [] (const testing::TestParamInfo<FigureCase>& caseInfo)
    {
        auto name = std::string (caseInfo.param.name);
        std::replace_if (
            name.begin(),
            name.end(),
            [] (char ch) { return ! std::isalnum (static_cast<unsigned char> (ch)); },
            '_');
        return name;
    });

TEST (TrimMeasurement, ChangedStationOutputIsMeasuredInFull)
{
    // Each measurement follows one with another output gain: the probe's station must start at the
    // new gain, not glide towards it from the old one.
    TrimHarness harness;
    harness.bypassEveryStation();
    harness.set ("fast_bypass", 0.0f);
    harness.set ("fast_thresh", 0.0f); // the probe peaks 12 dB below: a plain gain stage
    harness.setSourcePeak (0.25f);

    for (const auto outputDb : { 0.0f, -6.0f, 3.0f, -12.0f, 0.0f })
    {
        harness.set ("fast_out_gain", outputDb);
        const auto outcome = harness.refresh();
        EXPECT_TRUE (outcome.measured && outcome.announced) << "output " << outputDb << " dB";
        EXPECT_NEAR (harness.trimDb(), -outputDb, 1e-3) << "output " << outputDb << " dB: float rounding only";
    }
}

TEST (TrimMeasurement, SilentInputMeasuresAtMinusSixtyDbfsUntilTheFirstSignal)
{
    // With +12 dB of input trim the silent probe should peak at -48 dBFS. A hard-kneed compressor with
    // an instant attack acts on it only when that peak passes its threshold: one 4 dB above rests, one
    // 6 dB below works (and would rest if the probe played 20 dB lower, at the -80 dBFS floor).
    struct Case
    {
        float thresholdDb;
        bool actsInSilence;
    };
    for (const auto [thresholdDb, actsInSilence] : { Case { -44.0f, false }, Case { -54.0f, true } })
    {
        TrimHarness harness;
        harness.bypassEveryStation();
        harness.set ("in_gain", 12.0f);
        harness.set ("fast_bypass", 0.0f);
        harness.set ("fast_thresh", thresholdDb);
        harness.set ("fast_knee", 0.0f);
        harness.set ("fast_attack", 0.02f);

        ASSERT_TRUE (harness.refresh().measured);
        // The trim undoes the input trim, -12 dB, and gives back whatever the compressor took.
        if (actsInSilence)
        {
            EXPECT_GT (harness.trimDb(), -11.0f) << "threshold " << thresholdDb << " dB";
        }
        else
        {
            EXPECT_NEAR (harness.trimDb(), -12.0f, 1e-3f) << "threshold " << thresholdDb << " dB: float rounding only";
        }

        EXPECT_FALSE (harness.refresh().measured) << "silence goes on: nothing to measure";

        // Measured at the real level, silently: the automatic gain already follows the programme.
        harness.setSourcePeak (0.5f);
        const auto firstSignal = harness.refresh();
        EXPECT_TRUE (firstSignal.measured && ! firstSignal.announced) << "threshold " << thresholdDb << " dB";
        // At +6 dBFS a compressor 50 dB lower takes well over 3 dB off the peaks.
        EXPECT_GT (harness.trimDb(), -9.0f) << "threshold " << thresholdDb << " dB";

        harness.setSourcePeak (0.2f);
        EXPECT_FALSE (harness.refresh().measured) << "a signal at another level is not a first signal";
    }
}

struct StageCase
{
    float moveDb;
    bool measures;

    friend void PrintTo (const StageCase& c, std::ostream* os) { *os << "move " << c.moveDb << " dB"; }
};

class TrimAutoStage : public testing::TestWithParam<StageCase>
{
};

TEST_P (TrimAutoStage, SmallMovesWaitLargerOnesMeasureSilently)
{
    const auto [moveDb, measures] = GetParam();
    TrimHarness harness;
    harness.bypassEveryStation();
    harness.set ("sat_bypass", 0.0f);
    harness.set ("sat_auto_stage", 1.0f);
    harness.setSourcePeak (0.1f);
    ASSERT_TRUE (harness.refresh().measured);
    const auto trimBefore = harness.trimDb();

    harness.setAutoStageDb (3, moveDb);
    const auto outcome = harness.refresh();
    EXPECT_EQ (outcome.measured, measures) << "move " << moveDb << " dB";
    EXPECT_FALSE (outcome.announced) << "the auto stage's own drift restarts nothing";
    // Nothing after the saturation station: its stage gain reaches the output unchanged.
    if (measures)
    {
        EXPECT_NEAR (harness.trimDb() - trimBefore, -moveDb, 1e-3) << "move " << moveDb << " dB";
    }
}

INSTANTIATE_TEST_SUITE_P (Moves,
                          TrimAutoStage,
                          testing::Values (StageCase { 0.2f, false },
                                           StageCase { -0.2f, false },
                                           StageCase { 0.3f, true },
                                           StageCase { -0.3f, true }));

TEST (TrimMeasurement, BypassedStationsAutoStageGainIsLeftOut)
{
    // A station keeps its last auto stage value when bypassed, but the chain applies none of it then.
    TrimHarness harness;
    harness.bypassEveryStation();
    harness.set ("sat_auto_stage", 1.0f);
    harness.setAutoStageDb (3, 6.0f);
    harness.setSourcePeak (0.5f);

    ASSERT_TRUE (harness.refresh().measured);
    EXPECT_NEAR (harness.trimDb(), 0.0f, 1e-3f) << "float rounding of the probe level only";
}

/** Loud drums played through the processor: a kick and a snare by turns every 125 ms, clipped at full
    scale, so that every hit peaks alike and the source peak is the programme's peak. */
struct DrumLoop
{
    int position = 0;
    std::uint32_t noiseState = 1;

    void play (HalvexAudioProcessor& processor, double seconds)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        const auto hit = static_cast<int> (0.125 * sampleRate);
        for (int played = 0; played < static_cast<int> (seconds * sampleRate); played += blockSize)
        {
            for (int i = 0; i < blockSize; ++i, ++position)
            {
                const auto t = static_cast<double> (position % hit) / sampleRate;
                noiseState = noiseState * 1664525u + 1013904223u;
                const auto noise = static_cast<double> (noiseState >> 8) * 0x1.0p-23 - 1.0;
                const auto drum =
                    (position / hit) % 2 == 0
                        ? std::sin (2.0 * juce::MathConstants<double>::pi * 55.0 * t)
                        : 0.7 * noise + 0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 190.0 * t);
                const auto sample = static_cast<float> (std::clamp (3.0 * std::exp (-t / 0.03) * drum, -1.0, 1.0));
                buffer.setSample (0, i, sample);
                buffer.setSample (1, i, sample);
            }
            processor.processBlock (buffer, midi);
        }
    }
};

// The probe runs the stations at the oversampled rate, where the limiter holds its ceiling; the audio
// path downsamples after them, and its output ceiling holds the same ceiling there. So for a rack that
// ends in the limiter the trim the probe predicts is what loud programme gets: the correction Auto
// (Static) finds on the programme itself stays under 0.4 dB at any factor. (Without the output
// ceiling the downsampling filter lifted the drums' peaks by more.)
TEST (TrimMeasurement, ALimiterLastRackNeedsNoLiveCorrectionAtAnyFactor)
{
    for (const auto osChoice : { 0, 1, 2 }) // 1x, 2x and 4x, all that Normal allows
    {
        TrimHarness harness;
        harness.bypassEveryStation();
        harness.set ("sat_bypass", 0.0f);
        harness.set ("lim_bypass", 0.0f);
        harness.set ("in_gain", 12.0f);
        harness.set ("os_factor", static_cast<float> (osChoice));
        harness.processor.prepareToPlay (sampleRate, blockSize);
        ASSERT_EQ (harness.processor.chain.osFactor, 1 << osChoice);

        DrumLoop drums;
        drums.play (harness.processor, 0.5);
        ASSERT_TRUE (harness.refresh().measured) << osChoice;
        drums.play (harness.processor, 2.5); // 1.5 s of programme, then the lock

        const auto& automatic = harness.processor.chain.autoGain;
        ASSERT_TRUE (automatic.locked) << "factor " << (1 << osChoice);
        EXPECT_LT (std::abs (automatic.correctionDb), 0.4) << "factor " << (1 << osChoice);
    }
}

TEST (TrimRefresh, MeasuresAndAnnouncesOnlyWhatMatters)
{
    struct Step
    {
        const char* what;
        std::function<void (TrimHarness&)> change;
        bool measures, announces;
    };

    const auto nothing = [] (TrimHarness&) {};
    const Step steps[] {
        { "the first tick after preparing", nothing, false, false },
        { "an emphasis band gain", [] (TrimHarness& h) { h.set ("sat_eq0_g", -3.0f); }, true, true },
        { "the input trim by a step", [] (TrimHarness& h) { h.set ("in_gain", 0.1f); }, true, true },
        // Automation may leave the raw value between steps.
        { "the input trim by less than half a step",
          [] (TrimHarness& h) { h.processor.apvts.getRawParameterValue ("in_gain")->store (0.14f); },
          false,
          false },
        { "the rack order",
          [] (TrimHarness& h)
          {
              h.set ("lim_pos", 0.0f);
              h.runSilentBlock();
          },
          true,
          true },
        { "the push macro", [] (TrimHarness& h) { h.set ("push", 0.5f); }, true, true },
        { "an auto stage by 0.2 dB", [] (TrimHarness& h) { h.setAutoStageDb (3, 0.2f); }, false, false },
        { "an auto stage by 0.3 dB", [] (TrimHarness& h) { h.setAutoStageDb (3, 0.3f); }, true, false },
        // Preparing measures before the first block, silently: the tick after it finds nothing to do.
        { "a new sample rate", [] (TrimHarness& h) { h.processor.prepareToPlay (96000.0, blockSize); }, false, false },
        { "the oversampling factor",
          [] (TrimHarness& h)
          {
              h.set ("os_factor", 1.0f);
              ASSERT_TRUE (h.processor.applyEngineConfigIfChanged());
          },
          true,
          true },
        { "the first real signal", [] (TrimHarness& h) { h.setSourcePeak (0.5f); }, true, false },
        { "a quieter signal", [] (TrimHarness& h) { h.setSourcePeak (0.2f); }, false, false },
        { "a new block size", [] (TrimHarness& h) { h.processor.prepareToPlay (96000.0, 256); }, false, false },
    };

    TrimHarness harness;
    EXPECT_EQ (harness.generation(), 1) << "the first preparation measures and announces";
    for (const auto& step : steps)
    {
        step.change (harness);
        const auto trimBefore = harness.trimDb();
        const auto outcome = harness.refresh();
        EXPECT_EQ (outcome.measured, step.measures) << step.what;
        EXPECT_EQ (outcome.announced, step.announces) << step.what;
        if (! outcome.measured)
        {
            EXPECT_EQ (harness.trimDb(), trimBefore) << step.what;
        }
        EXPECT_LE (std::abs (harness.trimDb()), 24.0f) << step.what;
    }
}
} // namespace
