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
    // On the heap: a processor is about a megabyte, and a fixture that holds it inline puts the bases
    // a parameterised test adds after it further into the object than the sanitizer's type check
    // accepts.
    const std::unique_ptr<HalvexAudioProcessor> processorOwner = std::make_unique<HalvexAudioProcessor>();
    HalvexAudioProcessor& processor = *processorOwner;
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
