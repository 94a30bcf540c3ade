#pragma once

#include "PanelFixture.h"
#include "editor/look/Bench.h"
#include "presets/PresetTable.h"
#include "presets/PresetTestHome.h"

namespace hx::test
{
/** The bench editor on a real processor, as for the panel tests, with HOME in a temporary folder of
    its own (taken before the processor is built) so that the preset panels list, save and delete
    only the test's own files. */
class PresetPanelFixture : protected TemporaryHome, public PanelFixture
{
protected:
    bench::PresetBar& bar() { return bench().getPresetBar(); }
    bench::PresetBrowser& browser() { return bench().getPresetBrowser(); }
    bench::SavePresetDialog& dialog() { return bench().getSaveDialog(); }
    presets::Manager& manager() { return processor.presetManager; }

    void click (const juce::Component& panel, juce::Rectangle<int> area, juce::ModifierKeys mods = {})
    {
        mouse.click (bench(), centreOnBench (panel, area), mods);
    }

    void clickBar (bench::PresetBar::Target target, juce::ModifierKeys mods = {})
    {
        click (bar(), bar().box (target), mods);
    }

    /** A user preset file of the current rack, saved as the manager saves it. */
    juce::File saveUserPreset (const juce::String& name)
    {
        juce::String error;
        EXPECT_TRUE (manager().save (name, error)) << error;
        return presets::Manager::userFileFor (name);
    }

    int factoryIndexOf (const juce::String& name)
    {
        const auto& factory = presets::factory();
        for (size_t i = 0; i < factory.size(); ++i)
            if (factory[i].name == name)
                return static_cast<int> (i);
        ADD_FAILURE() << "no factory preset " << name;
        return 0;
    }

    /** The colour a panel paints at a point of its own. */
    juce::Colour pixel (juce::Component& panel, juce::Point<int> at)
    {
        return panel.createComponentSnapshot (panel.getLocalBounds()).getPixelAt (at.x, at.y);
    }

    /** Sends a key to a component as the window would. */
    bool press (juce::Component& target, int keyCode) { return target.keyPressed (juce::KeyPress (keyCode)); }

    /** The same, then lets posted messages run: a text field answers Return and Escape through one
        (the editor's timer may tick meanwhile). */
    void pressAndDeliver (juce::Component& target, int keyCode)
    {
        press (target, keyCode);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }
};
} // namespace hx::test
