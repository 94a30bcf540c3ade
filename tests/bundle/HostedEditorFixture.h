#pragma once

#include "WindowCapture.h"
#include "bundle/BundleFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>

namespace hx::test
{
inline void runMessageLoop (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** The X window a component shows in, as WindowCapture names it. */
inline juce::uint64 windowOf (const juce::Component& component)
{
    return static_cast<juce::uint64> (reinterpret_cast<juce::pointer_sized_uint> (component.getWindowHandle()));
}

inline const juce::Colour benchPaper { 0xffd5cdba };

inline std::set<juce::uint32> coloursIn (const juce::Image& image)
{
    std::set<juce::uint32> colours;
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            colours.insert (pixels.getPixelColour (x, y).getARGB());
    return colours;
}

/** Reads the window until the bench's paper shows, for up to ten seconds (a loaded machine is slow
    to paint the first time); the last image read. */
inline juce::Image waitForBench (hx::render::WindowCapture& capture)
{
    juce::Image image;
    for (int waited = 0; waited < 10000; waited += 100)
    {
        runMessageLoop (100);
        juce::String error;
        image = capture.read (error);
        if (image.isValid() && coloursIn (image).contains (benchPaper.getARGB()))
            break;
    }
    return image;
}

inline constexpr double hostSampleRate = 48000.0;
inline constexpr int hostBlockSize = 512;

/** The built VST3 bundle (or another format's) loaded and prepared as a host does, with a way to read its editor's
   window from the X display (the plug-in's view lives in an X window of its own JUCE). Skips without a display: the
   tests run under scripts/with-display.sh. */
class HostedEditorFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "needs an X display: run under scripts/with-display.sh";

        hosted = loadBundle (format, hostSampleRate, hostBlockSize);
        ASSERT_TRUE (hosted.has_value());
        hosted->instance().prepareToPlay (hostSampleRate, hostBlockSize);

        juce::String error;
        capture = hx::render::WindowCapture::open (error);
        ASSERT_NE (capture, nullptr) << error;
    }

    void TearDown() override
    {
        if (hosted)
            hosted->instance().releaseResources();
    }

    /** The bundle loaded: a subclass may choose before SetUp. */
    hx::render::PluginFormat format = hx::render::PluginFormat::vst3;
    std::optional<HostedPlugin> hosted;
    std::unique_ptr<hx::render::WindowCapture> capture;
};
} // namespace hx::test
