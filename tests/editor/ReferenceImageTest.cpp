#include "support/ReferenceImage.h"
#include "EditorFixture.h"
#include "editor/look/Bench.h"
#include "editor/widgets/BenchKnob.h"
#include "editor/widgets/CellStrip.h"
#include "editor/widgets/Chip.h"
#include "editor/widgets/Fader.h"
#include "editor/widgets/KnobCell.h"
#include "editor/widgets/MasterSwitch.h"
#include "editor/widgets/Rocker.h"
#include "presets/PresetTestHome.h"
#include "support/Mouse.h"

#include <cmath>

namespace
{
using namespace hx::bench;

const juce::File references { HX_EDITOR_REFERENCES };

void setPlain (HalvexAudioProcessor& processor, const juce::String& id, float plain)
{
    auto* parameter = processor.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

/** Every widget kind in its states: lit and unlit knobs at several values, rockers on and off (plain
    and on a station-coloured surface), joined and separate cell strips (on paper and on a dark
    well), the master switch engaged and bypassed, chips on, off and on dark, faders lit and unlit. */
class WidgetSheet : public juce::Component
{
public:
    WidgetSheet()
    {
        setPlain (engaged, "sat_drive", 18.0f);
        setPlain (engaged, "fast_thresh", -6.0f);
        setPlain (engaged, "sat_bypass", 0.0f);
        setPlain (engaged, "sat_auto_stage", 1.0f);
        setPlain (engaged, "sat_mix", 35.0f);
        setPlain (bypassed, "bypass", 1.0f);

        auto& s = engaged.apvts;
        add (std::make_unique<KnobCell> (s, "sat_drive", "Drive", 80), { 10, 10, 98, KnobCell::heightFor (80) });
        add (std::make_unique<KnobCell> (s, "fast_thresh", "Thresh", 54), { 118, 10, 80, KnobCell::heightFor (54) });
        add (std::make_unique<KnobCell> (s, "lim_ceiling", "Ceiling", 46), { 208, 10, 70, KnobCell::heightFor (46) });
        auto unlit = std::make_unique<KnobCell> (s, "sat_asym", "Asymmetry", 54);
        unlit->setStation (hueFor (3), false);
        add (std::move (unlit), { 288, 10, 80, KnobCell::heightFor (54) });
        auto onDark = std::make_unique<KnobCell> (s, "clip_drive", "Drive", 52);
        onDark->setStation (hueFor (5), true);
        onDark->setOnDark (true);
        surfaces.push_back ({ { 380, 4, 96, KnobCell::heightFor (52) + 12 }, pal().well });
        add (std::move (onDark), { 388, 10, 80, KnobCell::heightFor (52) });

        auto row = 150;
        for (const auto& [id, inverted, onHue, station] : { std::tuple { "sat_bypass", true, false, 3 },
                                                            std::tuple { "fast_bypass", true, false, 0 },
                                                            std::tuple { "sat_bypass", true, true, 3 },
                                                            std::tuple { "lim_bypass", true, true, 4 } })
        {
            auto rocker = std::make_unique<Rocker> (s, id, inverted);
            rocker->setStation (hueFor (station), onHue);
            rocker->setBounds (0, 0, 40, 21);
            const auto x = 10 + 60 * static_cast<int> (rockers.size());
            if (onHue)
                surfaces.push_back ({ { x - 6, row - 6, 52, 33 }, hueFor (station) });
            rockers.push_back (rocker.get());
            add (std::move (rocker), { x, row, 40, 21 });
        }

        auto joined = std::make_unique<CellStrip> (true, 0);
        joined->setCells ({ { "LIVE" }, { "NORMAL" }, { "MASTERING", true } });
        joined->setSelected (1);
        add (std::move (joined), { 10, 195, 240, 28 });
        auto separate = std::make_unique<CellStrip> (false, 4);
        separate->setCells ({ { "1x" }, { "2x" }, { "4x" }, { "8x" }, { "16x", true } });
        separate->setSelected (2);
        add (std::move (separate), { 260, 195, 220, 28 });
        auto dark = std::make_unique<CellStrip> (false, 3);
        dark->setCells ({ { "OFF" }, { "DETECTOR" }, { "AUDIO", true } });
        dark->setOnDark (true);
        dark->setSelected (0);
        surfaces.push_back ({ { 490, 189, 200, 40 }, pal().well });
        add (std::move (dark), { 496, 195, 188, 28 });

        add (std::make_unique<MasterSwitch> (engaged.apvts), { 10, 240, 0, 32 });
        add (std::make_unique<MasterSwitch> (bypassed.apvts), { 150, 240, 0, 32 });
        for (auto* master : { static_cast<MasterSwitch*> (children[children.size() - 2].get()),
                              static_cast<MasterSwitch*> (children.back().get()) })
            master->setSize (master->designWidth(), 32);

        auto chipOn = std::make_unique<Chip> (s, "sat_auto_stage", "Auto Stage");
        chipOn->setStation (hueFor (3));
        auto chipOff = std::make_unique<Chip> (s, "delta", "Delta");
        auto chipDark = std::make_unique<Chip> (s, "fast_emph_on", "EQ");
        chipDark->setOnDark (true);
        surfaces.push_back ({ { 494, 234, 80, 40 }, pal().well });
        const auto placeChip = [this] (std::unique_ptr<Chip> chip, int x)
        {
            const auto width = chip->designWidth();
            add (std::move (chip), { x, 240, width, 28 });
        };
        placeChip (std::move (chipOn), 300);
        placeChip (std::move (chipOff), 420);
        placeChip (std::move (chipDark), 500);

        auto faderLit = std::make_unique<Fader> (s, "sat_mix", "Mix");
        faderLit->setStation (hueFor (3), true);
        add (std::move (faderLit), { 10, 290, 170, Fader::designHeight() });
        auto faderUnlit = std::make_unique<Fader> (s, "global_mix", "Global Mix");
        faderUnlit->setStation (hueFor (3), false);
        add (std::move (faderUnlit), { 200, 290, 170, Fader::designHeight() });

        setSize (700, 330);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (pal().paper);
        for (const auto& [area, colour] : surfaces)
        {
            g.setColour (colour);
            g.fillRect (area);
        }
    }

    /** Lets the rockers' slides finish, as seven ticks of their timers would. */
    void settle()
    {
        for (auto* rocker : rockers)
            for (int i = 0; i < 8; ++i)
                rocker->timerCallback();
    }

private:
    void add (std::unique_ptr<juce::Component> widget, juce::Rectangle<int> bounds)
    {
        widget->setBounds (bounds);
        addAndMakeVisible (*widget);
        children.push_back (std::move (widget));
    }

    HalvexAudioProcessor engaged, bypassed;
    std::vector<std::unique_ptr<juce::Component>> children;
    std::vector<Rocker*> rockers;
    std::vector<std::pair<juce::Rectangle<int>, juce::Colour>> surfaces;
};

TEST (ReferenceImages, WidgetSheet)
{
    WidgetSheet sheet;
    sheet.settle();
    EXPECT_TRUE (hx::test::matchesReference (sheet.createComponentSnapshot (sheet.getLocalBounds(), true, 1.0f),
                                             references.getChildFile ("widget-sheet.png")));
}

/** Programme as the rings hold it, the same on every run: a bass line and its harmonics, a few
    partials higher up and seeded noise, at 48 kHz. `drive` bends it the way a saturation would. */
void fillWithProgramme (hx::ProbeRing& ring, float drive)
{
    juce::Random noise (1234);
    for (int i = 0; i < hx::ProbeRing::size; ++i)
    {
        const auto t = static_cast<double> (i) / 48000.0;
        auto x = 0.0;
        for (const auto& [hz, level] : { std::pair { 55.0, 0.3 },
                                         std::pair { 110.0, 0.15 },
                                         std::pair { 165.0, 0.08 },
                                         std::pair { 880.0, 0.05 },
                                         std::pair { 2640.0, 0.02 } })
            x += level * std::sin (2.0 * juce::MathConstants<double>::pi * hz * t);
        x += 0.02 * (noise.nextDouble() * 2.0 - 1.0);
        ring.push (static_cast<float> (drive > 0.0f ? std::tanh (drive * x) / drive : x));
    }
}

class BenchReference : public hx::test::EditorFixture
{
protected:
    testing::AssertionResult matches (juce::Component& component, const char* name)
    {
        return hx::test::matchesReference (component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f),
                                           references.getChildFile (juce::String (name) + ".png"));
    }

    testing::AssertionResult benchMatches (const char* name) { return matches (bench(), name); }
};

TEST_F (BenchReference, FirstStateAtFullSize)
{
    openEditor();
    EXPECT_TRUE (benchMatches ("bench-focus"));
}

TEST_F (BenchReference, FocusOnEachKindOfStation)
{
    // A compressor with figures in its readout, and a limiter with a bypassed strip tile beside it.
    processor.stationGrDb[0] = -4.26f;
    processor.stationCrestBackDb[0] = 2.35f;
    setPlain (processor, "slow_bypass", 0.0f);
    openEditor();
    bench().setStation (0);
    bench().tick();
    EXPECT_TRUE (benchMatches ("bench-focus-fast-comp"));

    setPlain (processor, "lim_model", 3.0f);
    setPlain (processor, "lim_bypass", 1.0f);
    bench().setStation (4);
    bench().tick();
    EXPECT_TRUE (benchMatches ("bench-focus-limiter-bypassed"));
}

TEST_F (BenchReference, AllSixWithTheFooterExpanded)
{
    setPlain (processor, "up_bypass", 0.0f);
    setPlain (processor, "clip_model", 3.0f);
    processor.stationCrestBackDb[3] = 1.5f;
    processor.inputCrestDb = 14.2f;
    processor.outputCrestDb = 9.8f;
    processor.autoGainDb = -2.25f;
    processor.autoGainMatched = false;
    openEditor();
    bench().setView (hx::bench::View::allSix);
    bench().getFooter().setOpen (true);
    bench().tick();
    EXPECT_TRUE (benchMatches ("bench-all-six-footer-open"));
}
/** The preset overlays over the bench, with HOME in a folder of the test's own. */
class PresetReference : public hx::test::TemporaryHome, public BenchReference
{
protected:
    void loadFactory (const juce::String& name)
    {
        for (const auto& entry : processor.presetManager.list())
            if (entry.name == name)
                processor.presetManager.load (entry);
        ASSERT_EQ (processor.presetManager.currentName(), name);
    }
};

TEST_F (PresetReference, BrowserOnALongCategory)
{
    // One user file for the User count; a vocal preset current, scrolled one row down so the scroll bar
    // has moved, with the bar behind showing it modified against a source.
    juce::String error;
    ASSERT_TRUE (processor.presetManager.save ("Mine", error)) << error;
    const auto vocals = [this]
    {
        std::vector<hx::presets::Manager::Entry> found;
        for (const auto& entry : processor.presetManager.list())
            if (entry.category == hx::presets::Category::Vocal)
                found.push_back (entry);
        return found;
    }();
    loadFactory (vocals[3].name);
    setPlain (processor, "sat_drive", 21.0f);
    processor.sourcePeak = 0.2f;
    openEditor();
    bench().tick();
    auto& browser = bench().getPresetBrowser();
    browser.open();
    hx::test::Mouse().wheel (bench(),
                             bench().getLocalPoint (&browser, browser.listRow (0).getCentre()).toFloat(),
                             -0.2f);
    ASSERT_EQ (browser.getScroll(), 1);
    EXPECT_TRUE (benchMatches ("preset-browser-vocal"));
}

TEST_F (PresetReference, SaveDialogWithAnError)
{
    loadFactory ("Loud Kick");
    openEditor();
    bench().tick();
    auto& dialog = bench().getSaveDialog();
    dialog.open();
    dialog.getNameField().setText ("   ");
    dialog.commit();
    ASSERT_EQ (dialog.getError(), "The preset needs a name.");
    EXPECT_TRUE (benchMatches ("save-dialog-error"));
}
} // namespace

namespace
{
// The EMPHASIS view: a boosting bell and a high pass on the curve, the musical bank's notches and
// handle with the pointer over it (its detail box above the curve and the nodes), band 2 selected with
// its panel open, and the emphasis row on an engaged pair.
TEST_F (BenchReference, EmphasisWithTwoBandsAndTheMusicalBank)
{
    setPlain (processor, "sat_emph_on", 1.0f);
    setPlain (processor, "sat_eq0_g", 8.0f);
    setPlain (processor, "sat_eq0_f", 2500.0f);
    setPlain (processor, "sat_eq1_type", 4.0f); // High Pass
    setPlain (processor, "sat_eq1_f", 45.0f);
    setPlain (processor, "sat_mus_on", 1.0f);
    openEditor();
    bench().setView (hx::bench::View::emphasis);
    auto& display = bench().getWell().getDisplay();
    display.select (1);
    hx::test::Mouse().move (bench(), bench().getLocalPoint (&display, display.musicalHandle()));
    EXPECT_TRUE (benchMatches ("bench-emphasis"));
}

// The analyser of the FOCUS view listening after the saturation, with programme in the rings and the
// saturation giving crest back: fixed rings and fixed tick times make the traces the same every run.
TEST_F (BenchReference, FocusAnalyserWithProgramme)
{
    fillWithProgramme (processor.inputRing, 0.0f);
    fillWithProgramme (processor.chain.taps[3].ring, 3.0f);
    processor.stationCrestBackDb[3] = 3.4f;
    setPlain (processor, "sat_bypass", 0.0f);
    openEditor();
    auto& well = bench().getWell();
    for (int tick = 1; tick <= 20; ++tick)
        well.tickAt (tick / 30.0);
    EXPECT_TRUE (matches (well, "analyser-focus-programme"));
}
} // namespace
