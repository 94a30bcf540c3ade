#include "bundle/HostedEditorFixture.h"
#include "bundle/ProcessWindows.h"

#include <atomic>
#include <cmath>
#include <thread>

// The plug-in's own editor as a host opens it through the built VST3 bundle, in a window on the X
// display (the tests run under scripts/with-display.sh). The host's editor only frames the plug-in's
// view, which lives in an X window of the plug-in's own JUCE: what it shows is read from the display.

namespace
{
using hx::render::WindowCapture;
using hx::test::coloursIn;
using hx::test::waitForBench;

constexpr int firstViewDesignWidth = 1180;
using hx::test::benchPaper;

using hx::test::runMessageLoop;
using hx::test::windowOf;
constexpr double sampleRate = hx::test::hostSampleRate;
constexpr int blockSize = hx::test::hostBlockSize;

/** Puts a host's editor in a window of its own, as a host's plug-in window holds it: by default one
    the window manager places, or one it leaves alone (windowIsTemporary), so that the sizes the plug-in
    grants are not mixed with the window manager's rules. */
void show (juce::AudioProcessorEditor& editor, int styleFlags = juce::ComponentPeer::windowAppearsOnTaskbar)
{
    editor.addToDesktop (styleFlags);
    editor.setVisible (true);
}

/** Waits up to two seconds for the X server and the window manager to let windows go. */
int windowsLeftAfterClosing()
{
    auto count = hx::test::countProcessWindows();
    for (int waited = 0; count > 0 && waited < 2000; waited += 50)
    {
        runMessageLoop (50);
        count = hx::test::countProcessWindows();
    }
    return count;
}

/** A host's audio thread: process calls on programme, paced like a sound card's, until destroyed. */
class AudioThread
{
public:
    explicit AudioThread (juce::AudioPluginInstance& plugin) :
        instance (plugin), programme (hx::test::programme (2, 8 * blockSize)), thread ([this] { run(); })
    {
    }

    ~AudioThread()
    {
        stopping = true;
        thread.join();
    }

    int blocksProcessed() const { return blocks.load(); }

private:
    void run()
    {
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        for (int index = 0; ! stopping; ++index)
        {
            const auto start = (index % 8) * blockSize;
            for (int channel = 0; channel < 2; ++channel)
                block.copyFrom (channel, 0, programme, channel, start, blockSize);
            instance.processBlock (block, midi);
            ++blocks;
            // About half a block's time: a sound card's pace, leaving the other core to the test.
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    }

    juce::AudioPluginInstance& instance;
    const juce::AudioBuffer<float> programme;
    std::atomic<bool> stopping { false };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};

class Vst3Editor : public hx::test::HostedEditorFixture
{
protected:
    std::unique_ptr<juce::AudioProcessorEditor> openEditor() const
    {
        return std::unique_ptr<juce::AudioProcessorEditor> (hosted->instance().createEditorIfNeeded());
    }

    /** The size the plug-in's view agrees to when the host asks for `wanted` (its resize limits). */
    static juce::Rectangle<int> sizeGranted (juce::AudioProcessorEditor& editor, juce::Rectangle<int> wanted)
    {
        editor.setSize (wanted.getWidth(), wanted.getHeight());
        runMessageLoop (100);
        return editor.getLocalBounds();
    }
};

// The window opens at the fitted size: the design's aspect at a scale the resize limits allow; the
// largest size the plug-in grants is the design size itself, the smallest 55 % of it.
TEST_F (Vst3Editor, OpensAtTheFittedSizeAndPaintsTheBench)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    const auto fitted = editor->getLocalBounds();

    juce::String error;
    show (*editor, juce::ComponentPeer::windowIsTemporary);
    ASSERT_TRUE (capture->redirect (windowOf (*editor), error)) << error;
    const auto image = waitForBench (*capture);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getBounds(), fitted) << "the window shows the editor at the size the host was given";
    const auto colours = coloursIn (image);
    EXPECT_TRUE (colours.contains (benchPaper.getARGB())) << "no bench paper in the window";
    EXPECT_GT (colours.size(), 16u) << "the header's type and meters are anti-aliased in many shades";

    const auto largest = sizeGranted (*editor, fitted * 4);
    const auto smallest = sizeGranted (*editor, { 10, 10 });
    EXPECT_EQ (largest.getWidth(), firstViewDesignWidth);
    // Within a pixel: both sides are whole pixels of one scaled aspect.
    EXPECT_LE (std::abs (fitted.getWidth() * largest.getHeight() - fitted.getHeight() * largest.getWidth()),
               largest.getWidth())
        << "fitted " << fitted.toString() << ", design " << largest.toString();
    EXPECT_NEAR (smallest.getWidth(), 0.55 * largest.getWidth(), 1.0);
    EXPECT_NEAR (smallest.getHeight(), 0.55 * largest.getHeight(), 1.0);
    EXPECT_GE (fitted.getWidth(), smallest.getWidth());
    EXPECT_GE (fitted.getHeight(), smallest.getHeight());
}

// As a user does in a session: the window opened and closed over and over while the host's audio
// thread keeps processing. Neither side may stall, and every window either JUCE copy opened (the
// host's frame, the plug-in's view) must be gone after each close.
TEST_F (Vst3Editor, OpensAndClosesWhileAudioRuns)
{
    constexpr int timesOpened = 20;
    AudioThread audio { hosted->instance() };

    for (int round = 0; round < timesOpened; ++round)
    {
        const auto blocksBefore = audio.blocksProcessed();
        {
            auto editor = openEditor();
            ASSERT_NE (editor, nullptr) << "round " << round;
            show (*editor);
            runMessageLoop (120); // the plug-in attaches, paints and ticks a couple of times
            ASSERT_GT (hx::test::countProcessWindows(), 0) << "the open window is not seen on the display";
        }
        EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), 0) << "round " << round;
        EXPECT_EQ (windowsLeftAfterClosing(), 0) << "round " << round;
        EXPECT_GT (audio.blocksProcessed(), blocksBefore) << "the audio thread stalled in round " << round;
    }

    // After all that, the editor still opens and paints.
    EXPECT_EQ (hosted->instance().getActiveEditor(), nullptr);
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    show (*editor);
    juce::String error;
    ASSERT_TRUE (capture->redirect (windowOf (*editor), error)) << error;
    EXPECT_TRUE (coloursIn (waitForBench (*capture)).contains (benchPaper.getARGB()));
}
} // namespace
