#pragma once

#include "../widgets/CellStrip.h"
#include "plugin/HalvexAudioProcessor.h"

#include <functional>

namespace hx::bench
{
/** The overlay that saves the current sound as a user preset: a name (proposed from the current
    preset), the source peak it was dialled against (the design peak stored with it), where user
    presets live, CANCEL and SAVE. A failed save keeps the dialog open with the manager's reason in
    red; an existing preset of the name is replaced only after a second SAVE, unless it is the one
    being saved again. Return saves, Escape cancels. Message thread only. */
class SavePresetDialog : public juce::Component
{
public:
    explicit SavePresetDialog (HalvexAudioProcessor& processor);

    /** The dialog has closed, saved or not (the preset bar should catch up). */
    std::function<void()> onClosed;

    /** Proposes a name, selects the current design level and shows the dialog. */
    void open();
    /** Hides the dialog without saving and calls onClosed. */
    void dismiss();
    /** Saves under the typed name: closes on success, shows why on failure. */
    void commit();
    /** Gives the name field the keyboard. */
    void takeKeyboard();

    enum Button
    {
        cancel,
        save
    };

    juce::Rectangle<int> card() const;
    juce::Rectangle<int> nameBox() const;
    juce::Rectangle<int> levelBox() const;
    juce::Rectangle<int> button (int index) const;

    juce::TextEditor& getNameField() { return nameField; }
    CellStrip& getLevelStrip() { return levelStrip; }
    const juce::String& getError() const { return error; }

    void resized() override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    bool keyPressed (const juce::KeyPress& key) override;

private:
    juce::Rectangle<int> messageLine() const;
    void setHovered (int index);
    /** Whether saving under the name would replace a preset other than the one being saved again. */
    bool wouldReplaceAnother (const juce::String& name) const;

    presets::Manager& manager;
    juce::TextEditor nameField;
    CellStrip levelStrip { true, 0 };
    juce::String error;
    int hovered = -1;
    /** The file a first SAVE warned about; a second SAVE of the same name replaces it. */
    juce::File confirmedReplacement;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SavePresetDialog)
};
} // namespace hx::bench
