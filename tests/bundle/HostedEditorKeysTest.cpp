#include "bundle/FakeUser.h"
#include "bundle/HostedEditorFixture.h"
#include "support/TemporaryHome.h"
#include "WindowCapture.h"

#include <functional>

// Where the keys go when a user clicks and types in the plug-in's editor, opened by a host through the
// built VST3 or LV2 bundle in a window on the X display (the tests run under scripts/with-display.sh). The
// user is simulated at the X server, so the window manager and both JUCE copies (the host's and the
// plug-in's, which owns the view's X window) decide where each event lands, as in a DAW. What the bench
// did is read from the host's side: its parameters, the keys that reached its window, and the preset
// files saved under HOME (a temporary folder).

namespace
{
namespace keysym = hx::test::keysym;
using hx::render::samePixels;

constexpr int designWidth = 1180;
constexpr size_t masterBypass = 295; // its place in the parameter table

// Places on the bench in FOCUS view at its narrow design width, in design pixels.
const juce::Point<int> tileTwoBody { 380, 665 }; // the second strip tile's face, clear of its type and switch
const juce::Point<int> presetName { 345, 129 };  // the preset bar's name box, which opens the browser
const juce::Point<int> saveButton { 493, 129 };  // the preset bar's SAVE
const juce::Point<int> presetNext { 435, 129 };  // the preset bar's next preset
const juce::Rectangle<int> masterSwitchArea { 1040, 45, 125, 45 }; // with a margin around the switch

/** The keys that reach the host's own window. */
struct HostKeyLog : public juce::KeyListener
{
    bool keyPressed (const juce::KeyPress& key, juce::Component*) override
    {
        keys.add (key);
        return true;
    }

    int count (int keyCode) const
    {
        int found = 0;
        for (const auto& key : keys)
            found += key.getKeyCode() == keyCode ? 1 : 0;
        return found;
    }

    juce::Array<juce::KeyPress> keys;
};

class HostedEditorKeys : public hx::test::HostedEditorFixture,
                         public testing::WithParamInterface<hx::render::PluginFormat>
{
protected:
    void SetUp() override
    {
        format = GetParam();
        HostedEditorFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        user = hx::test::FakeUser::open();
        ASSERT_NE (user, nullptr) << "the display has no XTest extension";

        editor.reset (hosted->instance().createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->addKeyListener (&hostKeys);
        editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        editor->setVisible (true);
        juce::String error;
        ASSERT_TRUE (capture->redirect (hx::test::windowOf (*editor), error)) << error;
        ASSERT_TRUE (hx::test::coloursIn (hx::test::waitForBench (*capture)).contains (hx::test::benchPaper.getARGB()));
    }

    void TearDown() override
    {
        editor.reset();
        HostedEditorFixture::TearDown();
    }

    /** Runs the message loop with the pointer nudged every 50 ms. A JUCE window reads its X events
        when its connection has new data; events that one of its own round trips (a paint, a focus
        query) already pulled into Xlib's queue wait for the next data, which a person's hand on
        the mouse keeps coming. */
    void runMessageLoop (int milliseconds)
    {
        for (int run = 0; run < milliseconds; run += 50)
        {
            user->nudge();
            hx::test::runMessageLoop (50);
        }
    }

    double scale() const { return static_cast<double> (editor->getWidth()) / designWidth; }

    void clickOn (juce::Point<int> designPoint)
    {
        user->click (editor->getScreenPosition() + (designPoint.toDouble() * scale()).roundToInt());
        runMessageLoop (300); // the window manager, the host and the plug-in each take their turn
    }

    /** What the window shows of a part of the bench (design pixels), once painted. */
    juce::Image shownArea (juce::Rectangle<int> designArea)
    {
        runMessageLoop (200);
        juce::String error;
        const auto image = capture->read (error);
        const auto area = (designArea.toDouble() * scale()).getSmallestIntegerContainer();
        return image.isValid() ? image.getClippedImage (area).createCopy() : juce::Image();
    }

    void press (unsigned long key, std::initializer_list<unsigned long> modifiers = {})
    {
        user->press (key, modifiers);
        runMessageLoop (200);
    }

    void type (const juce::String& text)
    {
        user->type (text);
        runMessageLoop (200);
    }

    /** Runs the message loop until `done` holds, for up to three seconds (a loaded machine is slow
        to pass events between the window manager, the host and the plug-in); whether it held. */
    bool waitFor (const std::function<bool()>& done)
    {
        for (int waited = 0; waited < 3000 && ! done(); waited += 50)
            runMessageLoop (50);
        return done();
    }

    /** The parameters once they stopped changing (a preset's many changes reach the host over
        several blocks). */
    std::vector<float> settledValues()
    {
        auto previous = values();
        for (int waited = 0; waited < 3000; waited += 100)
        {
            runMessageLoop (100);
            auto now = values();
            if (now == previous)
                break;
            previous = std::move (now);
        }
        return previous;
    }

    /** The parameters as the host sees them after a block: an LV2 host takes the changes its plug-in's
        editor made with the next run. */
    std::vector<float> values()
    {
        juce::AudioBuffer<float> block (2, hx::test::hostBlockSize);
        block.clear();
        juce::MidiBuffer midi;
        hosted->instance().processBlock (block, midi);
        return hosted->values();
    }

    juce::File savedPreset (const juce::String& name) const
    {
        return home.home.getChildFile ("Documents/Halvex Saturation/Presets").getChildFile (name + ".hxpreset");
    }

    hx::test::TemporaryHome home; // set before the fixture loads the bundle
    std::unique_ptr<hx::test::FakeUser> user;
    HostKeyLog hostKeys;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

// Clicks on a panel that takes no keys leave no control focused: Space, clicked or not, is the host's.
TEST_P (HostedEditorKeys, ClicksOnTheBenchLeaveSpaceToTheHost)
{
    for (int round = 1; round <= 3; ++round)
    {
        clickOn (tileTwoBody);
        const auto before = values();
        press (keysym::space);
        EXPECT_TRUE (waitFor ([&] { return hostKeys.count (juce::KeyPress::spaceKey) == round; }))
            << "Space after click " << round << " did not reach the host";
        EXPECT_EQ (settledValues(), before) << "Space after click " << round << " changed a parameter";
    }
}

// Tab is how a user gives the bench the keys: the first Tab focuses the view tabs, the second the
// master switch, which Space then flips; Escape gives the keys back to the host.
TEST_P (HostedEditorKeys, TabGivesControlsTheKeysAndEscapeTakesThemBack)
{
    clickOn (tileTwoBody);
    const auto before = values();
    press (keysym::tab);
    press (keysym::tab);
    press (keysym::space);
    auto expected = before;
    expected[masterBypass] = 1.0f - before[masterBypass];
    EXPECT_TRUE (waitFor ([&] { return values() == expected; }))
        << "Space flips the focused master switch and nothing else";

    press (keysym::escape);
    press (keysym::space);
    EXPECT_TRUE (waitFor ([&] { return hostKeys.count (juce::KeyPress::spaceKey) == 1; }))
        << "only the Space after Escape is the host's";
    EXPECT_EQ (settledValues(), expected);
    EXPECT_EQ (hostKeys.count (juce::KeyPress::escapeKey), 0) << "the bench used Escape";
}

// A control focused with Tab shows its ring at once, not at its next change, and Escape takes it away.
TEST_P (HostedEditorKeys, TabbedControlShowsItsRingAtOnce)
{
    clickOn (tileTwoBody);
    const auto unfocused = shownArea (masterSwitchArea);
    ASSERT_TRUE (unfocused.isValid());
    press (keysym::tab);
    press (keysym::tab);
    EXPECT_FALSE (samePixels (shownArea (masterSwitchArea), unfocused)) << "no ring on the focused master switch";
    press (keysym::escape);
    EXPECT_TRUE (samePixels (shownArea (masterSwitchArea), unfocused)) << "the ring stayed after Escape";
}

// A click in a hosted view sets off a race for the X focus: the window manager focuses the host's
// window, the host's toolkit keeps it there, the view grabs it. When the host's side is served last
// (here forced right after the click), the open dialog must still get the typing.
TEST_P (HostedEditorKeys, SaveDialogKeepsTheKeysWhenTheHostTakesTheFocusAfterTheClick)
{
    user->click (editor->getScreenPosition() + (saveButton.toDouble() * scale()).roundToInt());
    runMessageLoop (100);
    user->focus (hx::test::windowOf (*editor));
    runMessageLoop (200);
    press (keysym::letterA, { keysym::controlLeft });
    press (keysym::backSpace);
    type ("race lost");
    press (keysym::returnKey);
    EXPECT_TRUE (waitFor ([&] { return savedPreset ("race lost").existsAsFile(); }));
    EXPECT_TRUE (hostKeys.keys.isEmpty()) << hostKeys.keys.getFirst().getTextDescription();
}

// Each opening of the dialog in one editor owns the keys: select all, erase, typed letters and spaces,
// Return to save under the typed name. None of them reaches a control behind it or the host.
TEST_P (HostedEditorKeys, SaveDialogTakesATypedNameEveryTimeItOpens)
{
    const auto before = values();
    for (const auto* name : { "tape one", "bus two" })
    {
        clickOn (saveButton);
        press (keysym::letterA, { keysym::controlLeft });
        press (keysym::backSpace);
        type (name);
        press (keysym::returnKey);
        EXPECT_TRUE (waitFor ([&] { return savedPreset (name).existsAsFile(); })) << name;
    }
    EXPECT_EQ (settledValues(), before) << "a typed key reached a control";
    EXPECT_TRUE (hostKeys.keys.isEmpty()) << hostKeys.keys.getFirst().getTextDescription();

    press (keysym::space);
    EXPECT_TRUE (waitFor ([&] { return hostKeys.count (juce::KeyPress::spaceKey) == 1; }))
        << "the closed dialog gave the keys back";
}

// Every opening of the browser answers Down (the next preset) and Escape (closed); after Escape the
// next key goes to the host and changes nothing on the bench.
TEST_P (HostedEditorKeys, BrowserAnswersTheKeysEveryTimeItOpens)
{
    for (int round = 1; round <= 2; ++round)
    {
        clickOn (presetName);
        const auto shown = settledValues();
        press (keysym::down);
        EXPECT_TRUE (waitFor ([&] { return values() != shown; })) << "Down stepped to no preset in opening " << round;

        const auto stepped = settledValues();
        press (keysym::escape);
        press (keysym::space);
        EXPECT_TRUE (waitFor ([&] { return hostKeys.count (juce::KeyPress::spaceKey) == round; }))
            << "Space after Escape in opening " << round << " did not reach the host";
        EXPECT_EQ (settledValues(), stepped) << "Space after Escape in opening " << round;
    }
}

// Escape cancels the dialog; the next key is the host's and nothing is saved.
TEST_P (HostedEditorKeys, EscapeClosesTheSaveDialogAndGivesTheKeysBack)
{
    const auto before = values();
    clickOn (saveButton);
    type ("never");
    press (keysym::escape);
    press (keysym::space);
    EXPECT_TRUE (waitFor ([&] { return hostKeys.count (juce::KeyPress::spaceKey) == 1; }));
    EXPECT_EQ (settledValues(), before);
    EXPECT_FALSE (savedPreset ("never").existsAsFile());
}
// Ctrl+Z and Ctrl+Shift+Z are keys the bench uses once it has the keyboard (after a click on it): they
// walk its edit history, here over a preset load, and never reach the host.
TEST_P (HostedEditorKeys, CtrlZUndoesAndCtrlShiftZRedoesABenchEdit)
{
    const auto before = settledValues();
    clickOn (presetNext);
    const auto loaded = settledValues();
    ASSERT_NE (loaded, before);
    press (keysym::letterZ, { keysym::controlLeft });
    EXPECT_TRUE (waitFor ([&] { return values() == before; })) << "Ctrl+Z undid the preset load";
    press (keysym::letterZ, { keysym::controlLeft, keysym::shiftLeft });
    EXPECT_TRUE (waitFor ([&] { return values() == loaded; })) << "Ctrl+Shift+Z made it again";
    EXPECT_TRUE (hostKeys.keys.isEmpty()) << hostKeys.keys.getFirst().getTextDescription();
}

INSTANTIATE_TEST_SUITE_P (Bundles,
                          HostedEditorKeys,
                          testing::Values (hx::render::PluginFormat::vst3, hx::render::PluginFormat::lv2),
                          [] (const auto& format)
                          { return format.param == hx::render::PluginFormat::vst3 ? "Vst3" : "Lv2"; });
} // namespace
