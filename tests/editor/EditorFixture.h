#pragma once

#include "editor/HalvexAudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace hx::test
{
/** A processor with the bench editor opened on it, on a display whose user area the test sets. */
class EditorFixture : public testing::Test
{
protected:
    HalvexAudioProcessor processor;
    std::optional<juce::Rectangle<int>> userArea = juce::Rectangle<int> (0, 0, 1920, 1050);
    std::unique_ptr<HalvexAudioProcessorEditor> editor;

    HalvexAudioProcessorEditor& openEditor()
    {
        editor = std::make_unique<HalvexAudioProcessorEditor> (processor, [this] { return userArea; });
        return *editor;
    }

    hx::bench::BenchView& bench() { return editor->getBench(); }

    juce::var storedScale() const { return processor.apvts.state.getProperty ("editorScale"); }
};
} // namespace hx::test
