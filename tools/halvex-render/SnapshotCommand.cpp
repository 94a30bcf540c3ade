#include "SnapshotCommand.h"

#include "Console.h"
#include "DemoSignal.h"
#include "Session.h"
#include "WavFiles.h"
#include "WindowCapture.h"
#include "WindowClicker.h"

namespace hx::render
{
namespace
{
    constexpr double playedSeconds = 1.0;      // the meters hold the demo's peaks by then
    constexpr int firstLookMilliseconds = 500; // ten ticks of the editor's 20 Hz refresh
    constexpr int betweenLooksMilliseconds = 100;
    constexpr int patienceMilliseconds = 15000; // a loaded machine may take long to paint the first time
    // A click that changes nothing on show (one on the view already chosen) costs this much waiting.
    constexpr int clickPatienceMilliseconds = 2000;

    void play (juce::AudioPluginInstance& instance, const Audio& demo, int blockSize, double seconds)
    {
        const auto length = std::min (demo.samples.getNumSamples(), static_cast<int> (seconds * demo.sampleRate));
        juce::AudioBuffer<float> block (demo.samples.getNumChannels(), blockSize);
        juce::MidiBuffer midi;
        for (int start = 0; start < length; start += blockSize)
        {
            const auto count = std::min (blockSize, length - start);
            block.setSize (block.getNumChannels(), count, false, false, true);
            for (int channel = 0; channel < block.getNumChannels(); ++channel)
                block.copyFrom (channel, 0, demo.samples, channel, start, count);
            instance.processBlock (block, midi);
        }
    }

    /** A window nothing has painted into yet is one colour (the host's black, or nothing at all). */
    bool isPainted (const juce::Image& image)
    {
        if (! image.isValid())
            return false;
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        const auto first = pixels.getPixelColour (0, 0);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (pixels.getPixelColour (x, y) != first)
                    return true;
        return false;
    }

    /** Lets the message loop run until the window has painted and two looks a little apart agree
        (the editor's timers have run and it has nothing more to draw); a window that never settles
        is taken as it last was. After a click, `before` is what the window showed: a look like it
        does not count as settled for a while, since the click may not have been handled yet. */
    juce::Image waitUntilSteady (WindowCapture& capture, juce::String& error, const juce::Image& before = {})
    {
        auto* messages = juce::MessageManager::getInstance();
        messages->runDispatchLoopUntil (firstLookMilliseconds);

        juce::Image previous, image;
        for (int waited = 0; waited < patienceMilliseconds; waited += betweenLooksMilliseconds)
        {
            previous = std::move (image);
            image = capture.read (error);
            const auto handled = waited >= clickPatienceMilliseconds || ! samePixels (image, before);
            if (isPainted (image) && samePixels (image, previous) && handled)
                break;
            messages->runDispatchLoopUntil (betweenLooksMilliseconds);
        }

        if (! isPainted (image))
        {
            error = image.isValid()
                        ? "the editor painted nothing in " + juce::String (patienceMilliseconds / 1000) + " s"
                        : error;
            return {};
        }
        return image;
    }

    juce::String pointText (juce::Point<int> point)
    {
        return juce::String (point.x) + "," + juce::String (point.y);
    }

    /** Clicks a point of the editor given in its pixels at scale 1, i.e. as a picture at scale 1
        would show it, while the window shows `shown` at `scale`; a point outside it is refused. */
    bool clickEditor (WindowClicker& clicker,
                      juce::uint64 window,
                      const juce::Image& shown,
                      double scale,
                      juce::Point<int> point,
                      juce::String& error)
    {
        const auto width = juce::roundToInt (shown.getWidth() / scale);
        const auto height = juce::roundToInt (shown.getHeight() / scale);
        if (! juce::Rectangle<int> (width, height).contains (point))
        {
            error = "--click " + pointText (point) + " is outside the editor, which is " + juce::String (width) +
                    " x " + juce::String (height) + " pixels at scale 1 (X 0 to " + juce::String (width - 1) +
                    ", Y 0 to " + juce::String (height - 1) + ")";
            return false;
        }

        // The middle of that pixel at the window's density.
        const auto inWindow = [scale] (int coordinate, int windowPixels)
        { return std::min (static_cast<int> ((coordinate + 0.5) * scale), windowPixels - 1); };
        return clicker.click (window,
                              { inWindow (point.x, shown.getWidth()), inWindow (point.y, shown.getHeight()) },
                              error);
    }

    /** Shows the plug-in's editor in a window of its own, plays `demo` through the plug-in while it
        is open (its analyser records only what plays while it is open, as in a host), waits until
        it is steady, clicks each of the points in turn (waiting again after each) and returns what
        it shows then. The window is override-redirect, so no window manager moves or shrinks it,
        even when it is larger than the screen. */
    juce::Image showEditor (juce::AudioPluginInstance& instance,
                            const Audio& demo,
                            const Options& options,
                            WindowCapture& capture,
                            WindowClicker& clicker,
                            juce::String& error)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance.createEditorIfNeeded());
        if (editor == nullptr)
        {
            error = "the plug-in opened no editor";
            return {};
        }

        editor->setScaleFactor (static_cast<float> (options.scale));
        editor->setVisible (false);
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        const auto window =
            static_cast<juce::uint64> (reinterpret_cast<juce::pointer_sized_uint> (editor->getWindowHandle()));
        if (! capture.redirect (window, error))
            return {};
        editor->setVisible (true);
        play (instance, demo, options.blockSize, playedSeconds);

        auto image = waitUntilSteady (capture, error);
        for (const auto& point : options.clicks)
        {
            if (! image.isValid())
                break;
            if (clickEditor (clicker, window, image, options.scale, point, error))
                image = waitUntilSteady (capture, error, image);
            else
                image = {};
        }

        // Closed as a host closes it, before the plug-in goes.
        editor.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        return image;
    }
} // namespace

int snapshot (const Options& options)
{
    if (options.arguments.size() != 1)
        return fail ("use 'snapshot OUT.png'");

    const auto outputFile = juce::File::getCurrentWorkingDirectory().getChildFile (options.arguments[0]);
    if (outputFile.isDirectory())
        return fail ("'" + outputFile.getFullPathName() + "' is a folder");

    // Before anything loads: without a display the plug-in's editor could not even be created.
    juce::String error;
    const auto capture = WindowCapture::open (error);
    if (capture == nullptr)
        return fail (error);
    const auto clicker = WindowClicker::open (error);
    if (clicker == nullptr)
        return fail (error);

    const auto sampleRate = options.sampleRate.value_or (defaultSampleRate);
    auto session = openSession (options, sampleRate, 2, error);
    if (! session)
        return fail (error);

    auto& instance = *session->plugin.instance;
    if (! instance.hasEditor())
        return fail ("the plug-in has no editor");

    prepareAndSettle (instance, sampleRate, options.blockSize);
    const auto image = showEditor (instance, makeDemoSignal (sampleRate), options, *capture, *clicker, error);
    instance.releaseResources();
    if (! image.isValid())
        return fail (error);

    juce::MemoryOutputStream png;
    if (! juce::PNGImageFormat().writeImageToStream (image, png))
        return fail ("cannot encode the PNG");
    if (! writeFileAtomically (outputFile, png.getMemoryBlock(), error))
        return fail (error);

    print ("wrote " + outputFile.getFullPathName() + ": the editor at " + juce::String (options.scale) +
           "x pixel scale, " + juce::String (image.getWidth()) + " x " + juce::String (image.getHeight()) + " pixels");
    return 0;
}
} // namespace hx::render
