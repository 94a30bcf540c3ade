#include "PanelFixture.h"
#include "support/NamedCases.h"
#include "support/RepaintRecorder.h"

#include <cmath>

namespace
{
using hx::bench::AnalyserWell;
using hx::test::PrintTo;

class Analyser : public hx::test::PanelFixture
{
protected:
    AnalyserWell& well() { return bench().getWell(); }

    /** A steady 1 kHz tone at −12 dBFS in a ring, as the audio thread leaves it. */
    static void fillWithTone (hx::ProbeRing& ring)
    {
        for (int i = 0; i < hx::ProbeRing::size; ++i)
            ring.push (0.25f *
                       static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / 48000.0)));
    }

    void tickFor (int ticks, double& now)
    {
        for (int i = 0; i < ticks; ++i)
            well().tickAt (now += 1.0 / 30.0);
    }
};

TEST_F (Analyser, AtTheInputTheProbeTraceSettlesOnTheDryTraceAndNoCrestIsBack)
{
    fillWithTone (processor.inputRing);
    processor.stationCrestBackDb[3] = 2.5f;
    double now = 10.0;
    tickFor (20, now);
    well().setProbe (0);
    EXPECT_EQ (well().getProbeSpectrum().pointDb[300], hx::Spectrum::floorDb) << "a new probe starts from the floor";
    tickFor (60, now);

    const auto& dry = well().getDrySpectrum().pointDb;
    const auto& probe = well().getProbeSpectrum().pointDb;
    for (size_t i = 0; i < dry.size(); i += 37)
        EXPECT_NEAR (probe[i], dry[i], 0.05f) << "point " << i; // the same ring, the smoothing caught up
    EXPECT_TRUE (well().getProbePath() == well().getDryPath());
    EXPECT_EQ (well().getShownCrestDb(), 0.0f);
    EXPECT_EQ (well().probeName(), juce::String (juce::CharPointer_UTF8 ("INPUT \xc2\xb7 DRY")));
}

struct CrestCase
{
    const char* name;
    int probe;
    std::array<int, 6> order;
    const char* bypassed; // stations switched off, by prefix
    float expectedDb;
};

class AnalyserCrest : public Analyser, public testing::WithParamInterface<CrestCase>
{
};

// The readout adds what each station that is on gives back, in the order the engine runs them, up
// to and including the probed station.
TEST_P (AnalyserCrest, WalksTheProcessingOrderAndSkipsBypassedStations)
{
    const auto& c = GetParam();
    for (int s = 0; s < 6; ++s)
    {
        processor.displayOrder[static_cast<size_t> (s)] = c.order[static_cast<size_t> (s)];
        processor.stationCrestBackDb[static_cast<size_t> (s)] = static_cast<float> (1 << s); // 1, 2, 4 … 32
        const auto prefix = juce::String (hx::moduleDescs()[static_cast<size_t> (s)].prefix);
        setFromHost (prefix + "_bypass",
                     juce::StringArray::fromTokens (c.bypassed, " ", "").contains (prefix) ? 1.0f : 0.0f);
    }
    well().setProbe (c.probe);
    EXPECT_FLOAT_EQ (well().crestAtProbe(), c.expectedDb);
}

INSTANTIATE_TEST_SUITE_P (
    Probes,
    AnalyserCrest,
    testing::Values (CrestCase { "Input", 0, { 0, 1, 2, 3, 4, 5 }, "", 0.0f },
                     CrestCase { "AfterSaturation", 4, { 0, 1, 2, 3, 4, 5 }, "", 15.0f },
                     CrestCase { "Output", 7, { 0, 1, 2, 3, 4, 5 }, "", 63.0f },
                     CrestCase { "ReorderedSaturationFirst", 4, { 3, 0, 1, 2, 4, 5 }, "", 8.0f },
                     CrestCase { "ReorderedClipperBeforeSaturation", 4, { 5, 3, 0, 1, 2, 4 }, "", 40.0f },
                     CrestCase { "BypassedStationsAddNothing", 7, { 0, 1, 2, 3, 4, 5 }, "slow lim", 45.0f },
                     CrestCase { "TheProbedStationBypassed", 4, { 0, 1, 2, 3, 4, 5 }, "sat", 7.0f }),
    hx::test::caseName<CrestCase>);

TEST_F (Analyser, TheProbeFollowsTheOpenStationAndIsNamedAfterIt)
{
    EXPECT_EQ (well().getProbe(), 4);
    EXPECT_EQ (well().probeName(), "04    SATURATION");
    bench().setStation (0);
    EXPECT_EQ (well().getProbe(), 1);
    EXPECT_EQ (well().probeName(), "01    FAST COMP");
    EXPECT_EQ (well().getDisplay().getModule(), 0);
    EXPECT_EQ (well().getEngageChip()->getComponentID(), "fast_emph_on");
    well().setProbe (7);
    EXPECT_EQ (well().probeName(), juce::String (juce::CharPointer_UTF8 ("OUT \xc2\xb7 FULL CHAIN")));
}

// The probe reads the ring of its listening point: a tone recorded only by the saturation's tap shows
// in the trace after the saturation, and not in the dry one.
TEST_F (Analyser, TheProbeReadsItsStationsTap)
{
    fillWithTone (processor.chain.taps[3].ring);
    double now = 1.0;
    tickFor (30, now);
    const auto& probe = well().getProbeSpectrum();
    const auto& dry = well().getDrySpectrum();
    const auto nearKilohertz = static_cast<size_t> (std::round (511.0 * std::log (1000.0 / 20.0) / std::log (1000.0)));
    EXPECT_NEAR (probe.pointDb[nearKilohertz],
                 -12.0f,
                 2.0f); // −12 dBFS, no tilt at 1 kHz; Hann scalloping between bins
    EXPECT_LT (dry.pointDb[nearKilohertz], -100.0f);
}

// The frame runs a station's tap only while the analyser reads it: the open well names its listening
// point to the processor, and once the editor closes no tap records.
TEST_F (Analyser, OnlyTheTapTheOpenWellReadsRecords)
{
    processBlock();
    EXPECT_EQ (processor.chain.listenedStation(), 3) << "the well opens after the saturation";
    well().setProbe (1);
    processBlock();
    EXPECT_EQ (processor.chain.listenedStation(), 0);
    well().setProbe (7);
    processBlock();
    EXPECT_EQ (processor.chain.listenedStation(), -1) << "the output ring is the processor's own";

    well().setProbe (5);
    editor.reset();
    const auto writtenBefore = processor.chain.taps[4].ring.writeIndex();
    processBlock();
    EXPECT_EQ (processor.chain.listenedStation(), -1);
    EXPECT_EQ (processor.chain.taps[4].ring.writeIndex(), writtenBefore);
}

// Thirty times a second the well repaints only what moved: nothing in silence, where the traces lie on
// the floor, and with audio the traces' part, never the labels or the band panel below them.
TEST_F (Analyser, ATickRepaintsOnlyWhereTheTracesMoved)
{
    double now = 1.0;
    tickFor (2, now);
    auto& repaints = hx::test::RepaintRecorder::attachTo (well());
    tickFor (5, now);
    EXPECT_EQ (repaints.count, 0);

    fillWithTone (processor.inputRing);
    tickFor (1, now);
    EXPECT_GT (repaints.count, 0);
    EXPECT_LE (repaints.areas.getBounds().getBottom(), well().traceBottom() + 2);
    EXPECT_FALSE (repaints.areas.intersects (well().getBandPanel().getBounds()));
}

TEST_F (Analyser, TheTickClampsItsTimeStepOnTheFirstTickAndAfterAStall)
{
    well().tickAt (500.0);
    EXPECT_DOUBLE_EQ (well().getLastDtSeconds(), 0.033);
    well().tickAt (500.001);
    EXPECT_DOUBLE_EQ (well().getLastDtSeconds(), 0.004);
    well().tickAt (503.0);
    EXPECT_DOUBLE_EQ (well().getLastDtSeconds(), 0.25);
    well().tickAt (503.05);
    EXPECT_NEAR (well().getLastDtSeconds(), 0.05, 1e-9);
}

TEST_F (Analyser, FrequencyLabelsStayInsideTheWellAtAnyWidth)
{
    for (const auto width : { 1132, 2099, 600, 120 })
    {
        well().setSize (width, 330);
        for (const auto& box : well().frequencyLabelBoxes())
        {
            EXPECT_GE (box.getX(), 8) << width;
            EXPECT_LE (box.getRight(), width - 8) << width;
        }
    }
}

TEST_F (Analyser, TracesSpanTheWellFromTheFloorUpToTheTraceBottom)
{
    double now = 1.0;
    tickFor (2, now);
    const auto bounds = well().getProbePath().getBounds();
    EXPECT_NEAR (bounds.getX(), 0.0f, 1e-3f);
    EXPECT_NEAR (bounds.getRight(), static_cast<float> (well().getWidth()), 1e-3f);
    EXPECT_NEAR (bounds.getBottom(), static_cast<float> (well().traceBottom()), 1e-3f) << "silence lies on the floor";
    EXPECT_FLOAT_EQ (well().dbToY (6.0), 0.0f);
    EXPECT_FLOAT_EQ (well().dbToY (-200.0), static_cast<float> (well().traceBottom()));
}
} // namespace
