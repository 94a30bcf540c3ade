#include "bundle/HostedEditorFixture.h"

#include <array>

// The station strip of the plug-in's editor, opened by a host through the built VST3 bundle, follows a
// rack order that host automation changes. The strip lives in the plug-in's own JUCE, out of the
// host's reach, so the test reads it as a user sees it: the window's pixels (the tests run under
// scripts/with-display.sh). The open tile is filled with its station's hue and the five others share
// one face, so the slot holding the open station is the one whose face differs.

namespace
{
using hx::render::WindowCapture;

constexpr int designWidth = 1180;
constexpr int saturation = 3;

/** Where the bench puts the strip in FOCUS (design pixels): below the header, preset bar and analyser. */
const juce::Point<int> stripOrigin { 24, 525 };

/** The strip's slots at the narrow design width (1132 pixels of content): x and width of each. */
constexpr std::array<std::pair<int, int>, 6> slots {
    { { 0, 182 }, { 191, 181 }, { 381, 181 }, { 571, 181 }, { 761, 181 }, { 951, 181 } }
};

using hx::test::runMessageLoop;
using hx::test::windowOf;
constexpr double sampleRate = hx::test::hostSampleRate;
constexpr int blockSize = hx::test::hostBlockSize;

/** A tile's face near its lower right corner, clear of its type and its power switch. */
juce::Colour faceOf (const juce::Image& window, int slot)
{
    const auto scale = static_cast<double> (window.getWidth()) / designWidth;
    const auto [x, width] = slots[static_cast<size_t> (slot)];
    const auto designPoint = stripOrigin + juce::Point<int> (x + width - 16, 140);
    return window.getPixelAt (juce::roundToInt (designPoint.x * scale), juce::roundToInt (designPoint.y * scale));
}

/** The one slot whose face differs from the five others, which agree; -1 when there is none. */
int openSlot (const juce::Image& window)
{
    if (! window.isValid())
        return -1;
    for (int candidate = 0; candidate < static_cast<int> (slots.size()); ++candidate)
    {
        const auto other = faceOf (window, candidate == 0 ? 1 : 0);
        auto othersAgree = faceOf (window, candidate) != other;
        for (int slot = 0; slot < static_cast<int> (slots.size()); ++slot)
            othersAgree = othersAgree && (slot == candidate || faceOf (window, slot) == other);
        if (othersAgree)
            return candidate;
    }
    return -1;
}

class Vst3EditorOrder : public hx::test::HostedEditorFixture
{
protected:
    juce::Image read()
    {
        juce::String error;
        auto image = capture->read (error);
        EXPECT_TRUE (image.isValid()) << error;
        return image;
    }

    /** Reads the window until the strip shows the open tile in a slot (any slot for -1), for up to ten
        seconds (a loaded machine is slow to paint); the last image read. */
    juce::Image waitForOpenSlot (int slot)
    {
        juce::Image image;
        for (int waited = 0; waited < 10000; waited += 100)
        {
            runMessageLoop (100);
            juce::String error;
            image = capture->read (error);
            const auto shown = openSlot (image);
            if (shown >= 0 && (slot < 0 || shown == slot))
                break;
        }
        return image;
    }

    void processOneBlock()
    {
        juce::AudioBuffer<float> block (2, blockSize);
        block.clear();
        juce::MidiBuffer midi;
        hosted->instance().processBlock (block, midi);
    }
};

// A "_pos" change from the host reaches the engine with the next block; the engine publishes the new
// order and the open editor's tick moves the tiles.
TEST_F (Vst3EditorOrder, AHostPositionChangeReordersTheOpenEditorsStrip)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (hosted->instance().createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor->setVisible (true);
    juce::String error;
    ASSERT_TRUE (capture->redirect (windowOf (*editor), error)) << error;

    const auto before = waitForOpenSlot (-1);
    ASSERT_EQ (openSlot (before), saturation) << "a new editor opens on Saturation, in its default slot";
    const auto openFace = faceOf (before, saturation);

    hosted->set ("sat_pos=0"); // level with Fast Comp, which stays first: Saturation moves to the second slot
    runMessageLoop (300);
    EXPECT_EQ (openSlot (read()), saturation) << "the strip shows the engine's order, which needs a block";

    processOneBlock();
    const auto after = waitForOpenSlot (1); // a tick of the editor's 20 Hz timer, then a repaint
    EXPECT_EQ (openSlot (after), 1);
    EXPECT_EQ (faceOf (after, 1), openFace) << "the open tile itself moved";
}
} // namespace
