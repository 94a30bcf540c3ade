#pragma once

#include "WindowCapture.h"
#include "bundle/BundleFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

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

inline constexpr double hostSampleRate = 48000.0;
inline constexpr int hostBlockSize = 512;

/** The built VST3 bundle loaded and prepared as a host does, with a way to read its editor's window
    from the X display (the plug-in's view lives in an X window of its own JUCE). Skips without a
    display: the tests run under scripts/with-display.sh. */
class HostedEditorFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "needs an X display: run under scripts/with-display.sh";

        hosted = loadBundle (hx::render::PluginFormat::vst3, hostSampleRate, hostBlockSize);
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

    std::optional<HostedPlugin> hosted;
    std::unique_ptr<hx::render::WindowCapture> capture;
};
} // namespace hx::test
