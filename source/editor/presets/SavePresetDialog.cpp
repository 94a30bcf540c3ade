/*
 * Saves the current sound as a user preset through the presets manager, from a card drawn over a
 * dimmed bench. open() proposes a name, selects the stored design level, shows the dialog and
 * gives the name field the keyboard. Return, Escape and clicks all lead to commit() or dismiss().
 * commit() first asks wouldReplaceAnother(): the first save over another existing user file is
 * stopped with a warning, and that file is remembered in confirmedReplacement, so only a second
 * commit of the same name reaches manager.save(). The level strip writes the design peak to the
 * manager as soon as a cell is picked, whether or not a save follows.
 */
#include "SavePresetDialog.h"

#include "../look/Bench.h"
#include "DesignLevels.h"
#include "PresetDrawing.h"

namespace hx::bench
{
namespace
{
    // Proposed when no preset is current, and the level proposed when the design peak is none of the levels.
    const juce::String freshName { "My Rack" };
    constexpr int defaultLevel = 4; // -10 dBFS

    juce::Font labelFont()
    {
        return fonts::mono (8.0f, 0.2f, true);
    }
} // namespace

SavePresetDialog::SavePresetDialog (HalvexAudioProcessor& halvex) : manager (halvex.presetManager)
{
    setTitle ("Save preset");
    // The name field holds the keys while the dialog is open; a click on the card must not take them.
    setMouseClickGrabsKeyboardFocus (false);

    nameField.setTitle ("Preset name");
    nameField.setMultiLine (false);
    nameField.setReturnKeyStartsNewLine (false);
    nameField.setJustification (juce::Justification::centredLeft);
    nameField.setBorder ({ 0, 10, 0, 10 });
    nameField.setIndents (0, 0);
    // The field holds the focus while the dialog is open, so it receives Return and Escape itself;
    // keyPressed below covers the same keys when focus is elsewhere.
    nameField.onReturnKey = [this] { commit(); };
    nameField.onEscapeKey = [this] { dismiss(); };
    addAndMakeVisible (nameField);

    std::vector<CellStrip::Cell> cells;
    // One cell per entry of kLevels, in the same order, so a cell index is an index into kLevels;
    // onSelect and open() both rely on this.
    for (const auto level : kLevels)
        cells.push_back ({ signedDb (level, 0) });
    levelStrip.setCells (cells);
    levelStrip.setFont (fonts::mono (9.0f, 0.1f, true));
    levelStrip.setTitle ("Design peak");
    levelStrip.onSelect = [this] (int index)
    {
        // Ignores indices outside kLevels, such as -1, before indexing.
        if (index < 0 || index >= static_cast<int> (kLevels.size()))
            return;
        // Taken at once: the design peak is the current sound's, saved or not.
        manager.setDesignPeakDb (kLevels[static_cast<size_t> (index)]);
        levelStrip.setSelected (index);
    };
    addAndMakeVisible (levelStrip);
}

juce::Rectangle<int> SavePresetDialog::card() const
{
    // A 560 by 316 card centred on the component; every box below is laid out from the same centre
    // so it stays inside the card.
    return { getWidth() / 2 - 280, getHeight() / 2 - 158, 560, 316 };
}

juce::Rectangle<int> SavePresetDialog::nameBox() const
{
    return { getWidth() / 2 - 256, getHeight() / 2 - 86, 512, 38 };
}

juce::Rectangle<int> SavePresetDialog::levelBox() const
{
    return { getWidth() / 2 - 256, getHeight() / 2 - 14, 512, 28 };
}

juce::Rectangle<int> SavePresetDialog::button (int index) const
{
    // Cancel spans cx+38 to cx+142 and save spans cx+152 to cx+256, both well inside the card's
    // right edge at cx+280.
    return { getWidth() / 2 + 38 + 114 * index, getHeight() / 2 + 106, 104, 30 };
}

juce::Rectangle<int> SavePresetDialog::messageLine() const
{
    return { getWidth() / 2 - 256, getHeight() / 2 + 26, 512, 16 };
}

void SavePresetDialog::open()
{
    const auto current = manager.currentName();
    // For example, with no current preset the proposal is "My Rack"; a current user preset "Warm"
    // is proposed as "Warm", so saving resaves it; a non-user preset "Warm" becomes "Warm Edit".
    const auto proposal = current.isEmpty()                                      ? freshName
                          : manager.currentCategory() == presets::Category::User ? current
                                                                                 : current + " Edit";
    // Drops the warning and the pending confirmation from an earlier opening, so a replacement
    // always needs a fresh warning in this opening.
    error.clear();
    confirmedReplacement = juce::File();

    const auto& p = pal();
    nameField.setText (proposal, juce::dontSendNotification);
    // setFont applies only to text typed afterwards, so applyFontToAllText and
    // applyColourToAllText below restyle the proposal already in the field.
    nameField.setFont (fonts::sans (14.0f, true));
    nameField.setColour (juce::TextEditor::backgroundColourId, p.plate);
    nameField.setColour (juce::TextEditor::textColourId, p.ink);
    nameField.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    nameField.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    nameField.setColour (juce::TextEditor::highlightColourId, col::mark.withAlpha (0.35f));
    nameField.setColour (juce::TextEditor::highlightedTextColourId, p.ink);
    nameField.setColour (juce::CaretComponent::caretColourId, col::mark);
    nameField.applyFontToAllText (fonts::sans (14.0f, true));
    nameField.applyColourToAllText (p.ink);

    // A negative index means the stored peak matches none of the levels.
    const auto level = designLevelIndex (manager.designPeakDb());
    levelStrip.setSelected (level >= 0 ? level : defaultLevel);

    setVisible (true);
    toFront (false);
    // Called directly so the field and strip are placed even when the size has not changed since
    // the last opening.
    resized();
    // The dialog is made visible and brought to the front first, because a hidden component cannot
    // take the keyboard; selecting all lets typing replace the proposal.
    takeKeyboard();
    nameField.selectAll();
    repaint();
}

void SavePresetDialog::takeKeyboard()
{
    nameField.grabKeyboardFocus();
}

void SavePresetDialog::dismiss()
{
    setVisible (false);
    if (onClosed)
        onClosed();
}

bool SavePresetDialog::wouldReplaceAnother (const juce::String& name) const
{
    const auto target = presets::Manager::userFileFor (name);
    // No warning for a blank name (left to manager.save to judge), for a name with no file yet, or
    // for the file the user was already warned about.
    if (name.trim().isEmpty() || ! target.existsAsFile() || target == confirmedReplacement)
        return false;
    // Resaving the current user preset under its own name replaces nothing else.
    const auto savingAgain = manager.currentCategory() == presets::Category::User &&
                             presets::Manager::userFileFor (manager.currentName()) == target;
    return ! savingAgain;
}

void SavePresetDialog::commit()
{
    const auto name = nameField.getText();
    // A first SAVE warns and records the file; a second SAVE of the same name then passes because
    // the target equals confirmedReplacement. Typing another existing name warns again and records
    // that file instead.
    if (wouldReplaceAnother (name))
    {
        error = "\"" + name.trim() + "\" is saved already: SAVE again to replace it.";
        confirmedReplacement = presets::Manager::userFileFor (name);
        repaint();
        return;
    }

    juce::String reason;
    if (manager.save (name, reason))
    {
        // Same effect as dismiss(): hidden, then onClosed.
        setVisible (false);
        if (onClosed)
            onClosed();
        return;
    }
    // On failure the dialog stays open, and the manager's reason replaces the folder line until
    // the next attempt or opening.
    error = reason;
    repaint();
}

void SavePresetDialog::resized()
{
    nameField.setBounds (nameBox());
    levelStrip.setBounds (levelBox());
}

void SavePresetDialog::paint (juce::Graphics& g)
{
    const auto& p = pal();
    const auto cx = getWidth() / 2, cy = getHeight() / 2;
    const auto left = juce::Justification::centredLeft;
    preset_ui::drawScrim (g, getLocalBounds());
    preset_ui::drawCard (g, card(), "SAVE PRESET");

    text (g, "NAME", { cx - 256, cy - 104, 240, 14 }, p.muted, labelFont(), left);
    text (g, "DIALLED AGAINST A SOURCE PEAKING AT", { cx - 256, cy - 32, 400, 14 }, p.muted, labelFont(), left);

    // The reason a save failed takes the folder's line: the two would be unreadable drawn over each other.
    if (error.isEmpty())
    {
        g.setColour (p.muted);
        g.setFont (readable (g, fonts::mono (8.0f, 0.04f, false)));
        // Drawn on one line and squeezed to at most 90% before JUCE truncates it.
        g.drawFittedText (presets::Manager::userFolder().getFullPathName(), messageLine(), left, 1, 0.9f);
    }
    else
    {
        g.setColour (col::mark);
        g.setFont (readable (g, fonts::mono (8.5f, 0.04f, false)));
        g.drawFittedText (error, messageLine(), left, 1, 0.9f);
    }

    preset_ui::drawPlainButton (g, button (cancel), "CANCEL", hovered == cancel);
    preset_ui::drawButton (g, button (save), "SAVE", true, hovered == save, true);
}

void SavePresetDialog::paintOverChildren (juce::Graphics& g)
{
    // Over the name field, which fills its whole box.
    hairline (g, nameBox(), pal().rule);
}

void SavePresetDialog::setHovered (int index)
{
    // Only the button left and the button entered are repainted; -1 stands for none.
    if (index == hovered)
        return;
    for (const auto changed : { hovered, index })
        if (changed >= 0)
            repaint (button (changed));
    hovered = index;
}

void SavePresetDialog::mouseMove (const juce::MouseEvent& event)
{
    const auto point = event.getPosition();
    setHovered (button (save).contains (point) ? save : button (cancel).contains (point) ? cancel : -1);
}

void SavePresetDialog::mouseExit (const juce::MouseEvent&)
{
    setHovered (-1);
}

void SavePresetDialog::mouseDown (const juce::MouseEvent& event)
{
    const auto point = event.getPosition();
    // A click outside the card, or on CANCEL, closes without saving; other clicks on the card do
    // nothing, while the field and the strip receive their own clicks as children.
    if (! card().contains (point) || button (cancel).contains (point))
        dismiss();
    else if (button (save).contains (point))
        commit();
}

bool SavePresetDialog::keyPressed (const juce::KeyPress& key)
{
    // Reached when the dialog itself, not the name field, has the keyboard.
    if (key == juce::KeyPress::escapeKey)
    {
        dismiss();
        return true;
    }
    if (key == juce::KeyPress::returnKey)
    {
        commit();
        return true;
    }
    return false;
}
} // namespace hx::bench
