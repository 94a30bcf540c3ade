#pragma once

#include "plugin/HalvexAudioProcessor.h"

#include <functional>
#include <vector>

namespace hx::bench
{
/** The presets overlay over the whole bench: the thirteen categories with their counts, the presets
    of the chosen one with their design peaks, the note of the hovered or current preset, and SAVE
    AS, DELETE (user presets) and FOLDER. A click on a preset loads it at once and leaves the browser
    open, so one preset after another can be heard; Up and Down step through all presets, Escape,
    the close box or a click beside the card closes it.

    The list is read when the browser opens and after a delete, so files added meanwhile appear at
    the next opening. Hovering repaints only the rows it leaves and enters. Message thread only. */
class PresetBrowser : public juce::Component
{
public:
    explicit PresetBrowser (HalvexAudioProcessor& processor);

    /** SAVE AS: the browser has closed, the save dialog should open. */
    std::function<void()> onSaveAs;
    /** The browser has closed (the preset bar should catch up). */
    std::function<void()> onClosed;

    /** Reads the presets, selects the current preset's category and shows the browser. */
    void open();
    /** Hides the browser and calls onClosed. */
    void dismiss();

    static constexpr int maxRows() { return 16; }

    enum FooterButton
    {
        saveAs,
        remove,
        folder
    };

    juce::Rectangle<int> card() const;
    juce::Rectangle<int> catColumn() const;
    juce::Rectangle<int> listColumn() const;
    juce::Rectangle<int> catRow (int index) const;
    juce::Rectangle<int> listRow (int index) const;
    juce::Rectangle<int> closeBox() const;
    juce::Rectangle<int> footerButton (int index) const;

    /** The entries of the selected category, in list order. */
    std::vector<presets::Manager::Entry> visible() const;
    int getSelectedCategory() const { return selectedCategory; }
    int getScroll() const { return scroll; }
    /** The number of entries in a category. */
    int countIn (presets::Category category) const;
    /** What the note line reads. */
    juce::String noteText() const;
    /** DELETE acts only while a user preset is current. */
    bool canDelete() const;

    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed (const juce::KeyPress& key) override;

private:
    int categoryRowAt (juce::Point<int> point) const;
    int presetRowAt (juce::Point<int> point) const;
    int footerButtonAt (juce::Point<int> point) const;
    int shownRows() const;
    int visibleCount() const { return static_cast<int> (shown.size()); }
    void repaintArea (juce::Rectangle<int> area);
    juce::Rectangle<int> noteLine() const;
    bool categoryRowFits (int index) const;
    /** Reads the list again (on opening and after a delete) and the selected category's rows. */
    void reload();
    void selectCategory (int index);
    void deleteCurrent();
    void showFolder();
    void paintCategories (juce::Graphics& g);
    void paintPresets (juce::Graphics& g);

    presets::Manager& manager;
    std::vector<presets::Manager::Entry> entries;
    std::vector<presets::Category> categories;
    /** The selected category's entries, as indices into entries. */
    std::vector<size_t> shown;
    std::vector<int> counts;
    int selectedCategory = 0;
    int scroll = 0;
    int hoveredCategory = -1, hoveredRow = -1, hoveredButton = -1;
    bool closeHovered = false;
    /** Why the last delete failed, shown on the note line until the next action. */
    juce::String deleteError;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowser)
};
} // namespace hx::bench
