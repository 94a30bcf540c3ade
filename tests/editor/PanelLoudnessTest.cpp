#include "PanelFixture.h"
#include "support/RepaintRecorder.h"

#include <cmath>

// The header's loudness figures, as the processor's readout publishes them for the bench. How well the
// figures measure is the readout's own test (tests/plugin/LoudnessTest); here, what the bench shows.

namespace
{
using hx::bench::LoudnessPanel;

const juce::String minus { juce::CharPointer_UTF8 ("\xe2\x88\x92") };

class Loudness : public hx::test::PanelFixture
{
protected:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 480; // 10 ms

    LoudnessPanel& panel() { return bench().getHeader().getLoudness(); }

    /** A 1 kHz sine peaking at the level (or silence) into both channels, bypassed, so that the
        output measures as the input does; the readout polled every 100 ms, as its thread does. */
    void play (double levelDbfs, double seconds)
    {
        if (! prepared)
        {
            setFromHost ("bypass", 1.0f);
            processor.prepareToPlay (sampleRate, blockSize);
            prepared = true;
        }
        const auto amplitude = levelDbfs > -200.0 ? std::pow (10.0, levelDbfs / 20.0) : 0.0;
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        const auto blocks = static_cast<int> (seconds * sampleRate / blockSize);
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < blockSize; ++i, ++played)
            {
                const auto x = amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 *
                                                     static_cast<double> (played) / sampleRate);
                block.setSample (0, i, static_cast<float> (x));
                block.setSample (1, i, static_cast<float> (x));
            }
            processor.processBlock (block, midi);
            if (b % 10 == 9)
                processor.loudness->poll();
        }
        tick();
    }

    /** A shown figure as a number (the text has a true minus sign). */
    static float shownValue (const juce::String& shown) { return shown.replace (minus, "-").getFloatValue(); }

    bool prepared = false;
    std::int64_t played = 0;
};

TEST (LoudnessFigure, ReadsOneDecimalAndMinusInfinityForSilence)
{
    const std::vector<std::pair<float, juce::String>> readings {
        { -INFINITY, minus + "inf" },
        { std::nanf (""), minus + "inf" },
        { -100.04f, minus + "inf" },
        { -99.96f, minus + "inf" },
        { -99.94f, minus + "99.9" },
        { -23.04f, minus + "23.0" },
        { -0.04f, "0.0" },
        { 0.26f, "0.3" },
    };
    for (const auto& [db, shown] : readings)
        EXPECT_EQ (LoudnessPanel::figureText (db), shown) << db;
}

// Before any audio and in silence every figure reads -inf; a tone at -23 dBFS reads -23 LUFS on both
// rows (EBU Tech 3341's first case); a click on the integrated figures starts them and the true peaks
// again, from what comes after it.
TEST_F (Loudness, SilenceReadsMinusInfinityAndAToneItsLevel)
{
    const auto everyFigure = [this] (auto check)
    {
        for (const auto row : { LoudnessPanel::output, LoudnessPanel::input })
            for (const auto column : { LoudnessPanel::momentary,
                                       LoudnessPanel::shortTerm,
                                       LoudnessPanel::integrated,
                                       LoudnessPanel::truePeak })
                check (row, column, panel().getShownText (row, column));
    };
    tick();
    everyFigure ([] (int row, int column, const juce::String& shown)
                 { EXPECT_EQ (shown, minus + "inf") << "row " << row << ", column " << column; });
    play (-200.0, 1.0);
    everyFigure ([] (int row, int column, const juce::String& shown)
                 { EXPECT_EQ (shown, minus + "inf") << "silence, row " << row << ", column " << column; });

    // Started again where the tone starts: the integrated figure then measures the tone alone.
    mouse.click (bench(), centreOnBench (panel(), panel().resetArea()));
    auto& repaints = hx::test::RepaintRecorder::attachTo (panel());
    play (-23.0, 4.0);
    EXPECT_GT (repaints.count, 0);
    // 0.1 LU: the agreement EBU Tech 3341 asks of a meter; the true peak of a sine is its peak.
    everyFigure ([] (int row, int column, const juce::String& shown)
                 { EXPECT_NEAR (shownValue (shown), -23.0f, 0.1f) << "row " << row << ", column " << column; });

    repaints.reset();
    tick();
    EXPECT_EQ (repaints.count, 0) << "nothing shown changed";

    play (-200.0, 0.5); // past the output's latency
    EXPECT_NE (panel().getShownText (LoudnessPanel::output, LoudnessPanel::integrated), minus + "inf");
    mouse.click (bench(), centreOnBench (panel(), panel().resetArea()));
    play (-200.0, 0.5);
    for (const auto row : { LoudnessPanel::output, LoudnessPanel::input })
        for (const auto column : { LoudnessPanel::integrated, LoudnessPanel::truePeak })
            EXPECT_EQ (panel().getShownText (row, column), minus + "inf")
                << "after the reset: " << row << ", " << column;
}
} // namespace
