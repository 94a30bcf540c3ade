#include "plugin/HalvexAudioProcessor.h"
#include "support/NamedCases.h"
#include "support/PinkNoise.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

// The resting rack skips its work in silence; everything a host or the editor can see must come out
// as if it had not: programme, a minute of silence, programme again, against the same render with
// every block processed in full.

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr const char* prefixes[] { "fast", "slow", "up", "sat", "lim", "clip" };

struct SilenceCase
{
    std::string name;
    int station;
    int osChoice;  // 0 1x, 2 4x, 4 16x
    int emphScope; // 0 the station's own pair, 1 around the whole rack
    bool rests;    // the rack is expected to come to rest within the minute
    int model = -1; // the station's own default where negative
};
using hx::test::PrintTo;

/** What a host and the editor read: every readout and every ring, bit for bit. */
struct Readouts
{
    std::vector<std::uint32_t> values;
    std::vector<float> rings;

    static Readouts of (const HalvexAudioProcessor& processor)
    {
        Readouts r;
        const auto add = [&r] (float value) { r.values.push_back (std::bit_cast<std::uint32_t> (value)); };
        for (int station = 0; station < hx::numStations; ++station)
        {
            const auto s = static_cast<size_t> (station);
            add (processor.stationGrDb[s].load());
            add (processor.stationCrestBackDb[s].load());
            add (processor.stationAutoStageDb[s].load());
            add (processor.stationAutoStageSettled[s].load() ? 1.0f : 0.0f);
        }
        for (const auto* value : { &processor.inputCrestDb,
                                   &processor.outputCrestDb,
                                   &processor.autoGainDb,
                                   &processor.inputPeakDb,
                                   &processor.outputPeakDb,
                                   &processor.outShortCrestDb,
                                   &processor.outLongCrestDb,
                                   &processor.outRangeDb,
                                   &processor.outHotPercent,
                                   &processor.outOvershootDb,
                                   &processor.sourcePeak })
            add (value->load());
        add (static_cast<float> (processor.outMaxRunSamples.load()));
        add (processor.autoGainMatched.load() ? 1.0f : 0.0f);

        std::vector<float> ring (hx::ProbeRing::size);
        for (int probe = 0; probe <= hx::numStations + 1; ++probe)
        {
            processor.probeRing (probe).copyLatest (ring.data());
            r.rings.insert (r.rings.end(), ring.begin(), ring.end());
        }
        return r;
    }
};

struct Render
{
    std::vector<float> left, right;
    Readouts afterPause, atEnd;
    bool restedInPause = false;
};

Render render (const SilenceCase& c, bool skipsSilence)
{
    HalvexAudioProcessor processor;
    const auto set = [&processor] (const std::string& id, float plain)
    {
        auto* parameter = processor.apvts.getParameter (juce::String (id));
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    };
    const std::string prefix = prefixes[c.station];
    for (int station = 0; station < hx::numStations; ++station)
        set (std::string (prefixes[station]) + "_bypass", station == c.station ? 0.0f : 1.0f);
    // Four bands (none flat) and a 16-partial bank on the audio path.
    for (const auto& [suffix, value] : std::vector<std::pair<std::string, float>> {
             { "emph_on", 1.0f },  { "emph_route", 2.0f }, { "eq0_on", 1.0f },   { "eq0_type", 1.0f },
             { "eq0_g", -6.0f },   { "eq1_on", 1.0f },     { "eq1_type", 2.0f }, { "eq1_g", 3.0f },
             { "eq2_on", 1.0f },   { "eq2_type", 3.0f },   { "eq2_g", -3.0f },   { "eq3_on", 1.0f },
             { "eq3_type", 1.0f }, { "eq3_g", 4.0f },      { "mus_on", 1.0f },   { "mus_h", 16.0f } })
        set (prefix + "_" + suffix, value);
    set (prefix + "_emph_scope", static_cast<float> (c.emphScope));
    if (c.model >= 0)
        set (prefix + "_model", static_cast<float> (c.model));
    set ("os_factor", static_cast<float> (c.osChoice));
    set ("latency_class", 2.0f); // Mastering: 16x allowed
    processor.prepareToPlay (sampleRate, blockSize);
    processor.chain.skipsSilence = skipsSilence;
    processor.readProbe (c.station + 1); // the analyser reads the engaged station's tap

    Render out;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    const auto run = [&] (const std::vector<float>& source)
    {
        for (size_t start = 0; start + blockSize <= source.size(); start += blockSize)
        {
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (channel, i, source[start + static_cast<size_t> (i)] * (channel == 0 ? 1.0f : 0.7f));
            processor.processBlock (buffer, midi);
            out.left.insert (out.left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
            out.right.insert (out.right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + blockSize);
        }
    };

    const auto half = static_cast<size_t> (sampleRate / 2);
    run (hx::test::pinkNoise (half, 3.0f, 7)); // over the ceilings: the limiters act
    run (std::vector<float> (static_cast<size_t> (60.0 * sampleRate), 0.0f));
    out.restedInPause = processor.chain.isResting();
    out.afterPause = Readouts::of (processor);
    run (hx::test::pinkNoise (half, -1.0f, 11));
    out.atEnd = Readouts::of (processor);
    return out;
}

/** The first sample where two streams differ, or -1. */
long firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        if (std::bit_cast<std::uint32_t> (a[i]) != std::bit_cast<std::uint32_t> (b[i]))
            return static_cast<long> (i);
    return a.size() == b.size() ? -1 : static_cast<long> (std::min (a.size(), b.size()));
}

class SilenceShortcut : public testing::TestWithParam<SilenceCase>
{
};

TEST_P (SilenceShortcut, GivesWhatFullProcessingGives)
{
    const auto& c = GetParam();
    const auto skipped = render (c, true);
    const auto full = render (c, false);

    EXPECT_EQ (skipped.restedInPause, c.rests) << "the rack rests in a minute of silence: " << c.rests;
    EXPECT_FALSE (full.restedInPause);
    for (const auto& [name, a, b] : { std::tuple { "left", &skipped.left, &full.left },
                                      std::tuple { "right", &skipped.right, &full.right } })
    {
        const auto at = firstDifference (*a, *b);
        EXPECT_EQ (at, -1) << name << " differs first at sample " << at << ": " << (*a)[static_cast<size_t> (at)]
                           << " against " << (*b)[static_cast<size_t> (at)];
    }
    for (const auto& [when, a, b] : { std::tuple { "after the pause", &skipped.afterPause, &full.afterPause },
                                      std::tuple { "at the end", &skipped.atEnd, &full.atEnd } })
    {
        EXPECT_EQ (a->values, b->values) << "readouts " << when;
        EXPECT_EQ (firstDifference (a->rings, b->rings), -1) << "analyser rings " << when;
    }
}

std::vector<SilenceCase> cases()
{
    std::vector<SilenceCase> list;
    for (const auto& [factorName, osChoice] : { std::pair { "1x", 0 }, std::pair { "4x", 2 }, std::pair { "16x", 4 } })
        for (int station = 0; station < hx::numStations; ++station)
        {
            // The clipper's pair goes around the whole rack, the others' around their stations.
            const auto scope = station == 5 ? 1 : 0;
            list.push_back ({ std::string (prefixes[station]) + "_" + factorName, station, osChoice, scope, true });
        }
    // The detectors the defaults leave out: a feedback compressor ("FET") and "Inflate".
    list.push_back ({ "fast_fet_4x", 0, 2, 0, true, 2 });
    list.push_back ({ "up_inflate_4x", 2, 2, 0, true, 2 });
    return list;
}

INSTANTIATE_TEST_SUITE_P (EveryStationAndFactor, SilenceShortcut, testing::ValuesIn (cases()), hx::test::caseName<SilenceCase>);
} // namespace
