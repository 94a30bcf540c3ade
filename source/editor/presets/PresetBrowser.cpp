/*
 * Shows a modal card that lists presets by category and lets the user load, delete or reveal them.
 * open() takes the categories and the manager's entries. reload() counts entries per category, and
 * selectCategory() fills `shown` with indices into `entries`; `scroll` is the index into `shown`
 * of the top visible row. All geometry is a fixed 840×600 card measured from the component's
 * centre, and the hit-tests use the same rectangles that paint draws. dismiss() hides the card and
 * calls onClosed; mouseMove repaints only the regions whose hover changed.
 */
#include "PresetBrowser.h"

#include "../look/Bench.h"
#include "FileBrowser.h"
#include "PresetDrawing.h"
#include "presets/PresetTable.h"

#include <algorithm>
#include <cmath>

namespace hx::bench
{
namespace
{
    // Category and preset rows share this height. The 452 px columns hold sixteen rows (16 × 28 =
    // 448).
    constexpr int rowHeight = 28;
    // Rows of the list scrolled by one step of the wheel's delta (a notch is about a fifth of one).
    constexpr float rowsPerWheelUnit = 3.0f;
} // namespace

PresetBrowser::PresetBrowser (HalvexAudioProcessor& halvex) : manager (halvex.presetManager)
{
    setTitle ("Presets");
    // Keyboard focus is needed so that Escape and the arrow keys reach keyPressed().
    setWantsKeyboardFocus (true);
}

juce::Rectangle<int> PresetBrowser::card() const
{
    const auto cx = getWidth() / 2, cy = getHeight() / 2;
    // The card is centred: in a 1200×800 component it spans x 180–1020 and y 100–700.
    return { cx - 420, cy - 300, 840, 600 };
}

juce::Rectangle<int> PresetBrowser::catColumn() const
{
    return { getWidth() / 2 - 420, getHeight() / 2 - 246, 206, 452 };
}

juce::Rectangle<int> PresetBrowser::listColumn() const
{
    // The list column begins where the category column ends (cx − 420 + 206 = cx − 214) and
    // reaches the card's right edge.
    return { getWidth() / 2 - 214, getHeight() / 2 - 246, 634, 452 };
}

juce::Rectangle<int> PresetBrowser::catRow (int index) const
{
    return { getWidth() / 2 - 406, getHeight() / 2 - 246 + rowHeight * index, 178, rowHeight };
}

juce::Rectangle<int> PresetBrowser::listRow (int index) const
{
    return { getWidth() / 2 - 200, getHeight() / 2 - 246 + rowHeight * index, 606, rowHeight };
}

juce::Rectangle<int> PresetBrowser::closeBox() const
{
    return { getWidth() / 2 + 374, getHeight() / 2 - 290, 26, 26 };
}

juce::Rectangle<int> PresetBrowser::footerButton (int index) const
{
    // Each higher button index sits 112 px further left (104 px wide plus an 8 px gap), with index
    // 0 at the right.
    return { getWidth() / 2 + 296 - 112 * index, getHeight() / 2 + 252, 104, 28 };
}

juce::Rectangle<int> PresetBrowser::noteLine() const
{
    return { getWidth() / 2 - 400, getHeight() / 2 + 222, 800, 22 };
}

bool PresetBrowser::categoryRowFits (int index) const
{
    // The column holds sixteen rows; a row starting below that is neither drawn nor hit.
    return catRow (index).getY() <= getHeight() / 2 + 178;
}

int PresetBrowser::shownRows() const
{
    // The rows left after the scroll offset, never negative and never more than a page.
    return std::clamp (visibleCount() - scroll, 0, maxRows());
}

std::vector<presets::Manager::Entry> PresetBrowser::visible() const
{
    std::vector<presets::Manager::Entry> result;
    // Entries are copied, not referenced, on each call.
    for (const auto index : shown)
        result.push_back (entries[index]);
    return result;
}

int PresetBrowser::countIn (presets::Category category) const
{
    const auto index = static_cast<size_t> (category);
    // A category index past `counts` reads zero.
    return index < counts.size() ? counts[index] : 0;
}

bool PresetBrowser::canDelete() const
{
    // This does not check that the preset is in the list; deleteCurrent() does that.
    return manager.currentCategory() == presets::Category::User && manager.currentName().isNotEmpty();
}

void PresetBrowser::reload()
{
    entries = manager.list();
    counts.assign (categories.size(), 0);
    for (const auto& entry : entries)
        if (const auto index = static_cast<size_t> (entry.category); index < counts.size())
            ++counts[index];
    // Reapplying the selection rebuilds `shown` from the new entries and clamps the scroll.
    selectCategory (selectedCategory);
}

void PresetBrowser::selectCategory (int index)
{
    selectedCategory = index;
    shown.clear();
    // An index outside the list, such as the one open() gets when the current category is not
    // found, leaves `shown` empty.
    if (index >= 0 && index < static_cast<int> (categories.size()))
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].category == categories[static_cast<size_t> (index)])
                shown.push_back (i);
    // After a delete the list may have shrunk under the scrolled rows.
    scroll = std::clamp (scroll, 0, std::max (visibleCount() - maxRows(), 0));
}

void PresetBrowser::open()
{
    categories = presets::categories();
    const auto current = std::find (categories.begin(), categories.end(), manager.currentCategory());
    // When the current category is not among them, std::find returns end and the index equals
    // categories.size(), so no category is selected.
    selectedCategory = static_cast<int> (current - categories.begin());
    scroll = 0;
    reload();
    // Hover state from the last time the card was open is stale, so it is reset.
    hoveredCategory = hoveredRow = hoveredButton = -1;
    closeHovered = false;
    deleteError.clear();

    setVisible (true);
    toFront (true);
    grabKeyboardFocus();
    repaint();
}

void PresetBrowser::dismiss()
{
    setVisible (false);
    if (onClosed)
        onClosed();
}

juce::String PresetBrowser::noteText() const
{
    // The note line's priority is a delete error, then an empty category, then the hovered row,
    // then the current preset, and otherwise the first row.
    if (deleteError.isNotEmpty())
        return deleteError;
    if (shown.empty())
        return "Nothing saved here yet.";

    auto k = 0;
    if (hoveredRow >= 0)
        k = hoveredRow + scroll;
    else
    {
        const auto name = manager.currentName();
        const auto current =
            std::find_if (shown.begin(), shown.end(), [&] (size_t i) { return entries[i].name == name; });
        if (current != shown.end())
            k = static_cast<int> (current - shown.begin());
    }
    return entries[shown[static_cast<size_t> (std::clamp (k, 0, visibleCount() - 1))]].note;
}

void PresetBrowser::paint (juce::Graphics& g)
{
    const auto& p = pal();
    const auto cx = getWidth() / 2, cy = getHeight() / 2;
    preset_ui::drawScrim (g, getLocalBounds());
    preset_ui::drawCard (g, card(), "PRESETS");

    if (closeHovered)
    {
        g.setColour (p.tile);
        g.fillRect (closeBox());
    }
    text (g,
          juce::CharPointer_UTF8 ("\xc3\x97"),
          closeBox(),
          closeHovered ? p.ink : p.muted,
          fonts::mono (13.0f, 0.0f, true),
          juce::Justification::centred);

    paintCategories (g);
    g.setColour (p.rule);
    // A divider at the list column's left edge.
    g.fillRect (cx - 214, cy - 246, 1, 452);
    paintPresets (g);

    g.setColour (p.rule);
    g.fillRect (cx - 400, cy + 214, 800, 1);
    // A delete error is drawn in the mark colour.
    g.setColour (deleteError.isNotEmpty() ? col::mark : p.muted);
    g.setFont (readable (g, fonts::mono (9.0f, 0.06f, false)));
    g.drawText (noteText(), noteLine(), juce::Justification::centredLeft, true);

    preset_ui::drawPlainButton (g, footerButton (saveAs), "SAVE AS", hoveredButton == saveAs);
    // DELETE is drawn disabled when canDelete() is false; mouseDown checks it again before
    // deleting.
    preset_ui::drawButton (g, footerButton (remove), "DELETE", canDelete(), hoveredButton == remove, false);
    preset_ui::drawPlainButton (g, footerButton (folder), "FOLDER", hoveredButton == folder);
}

void PresetBrowser::paintCategories (juce::Graphics& g)
{
    const auto& p = pal();
    const auto nameFont = fonts::mono (9.5f, 0.14f, true);
    const auto countFont = fonts::mono (8.5f, 0.1f, true);
    // The loop stops at the first row that does not fit.
    for (int i = 0; i < static_cast<int> (categories.size()) && categoryRowFits (i); ++i)
    {
        const auto row = catRow (i);
        const auto selected = i == selectedCategory;
        if (selected || i == hoveredCategory)
        {
            g.setColour (selected ? p.ink : p.wash);
            g.fillRect (row);
        }
        const auto count = countIn (categories[static_cast<size_t> (i)]);
        const auto inset = row.withTrimmedLeft (10).withWidth (158);
        // A selected category's name is paper-coloured, one with presets is ink, and an empty one
        // is muted.
        text (g,
              presets::categoryName (categories[static_cast<size_t> (i)]).toUpperCase(),
              inset,
              selected    ? p.paper
              : count > 0 ? p.ink
                          : p.muted,
              nameFont,
              juce::Justification::centredLeft);
        text (g,
              juce::String (count),
              inset,
              selected ? p.paper.withAlpha (0.7f) : p.muted,
              countFont,
              juce::Justification::centredRight);
    }
}

void PresetBrowser::paintPresets (juce::Graphics& g)
{
    const auto& p = pal();
    const auto cx = getWidth() / 2, cy = getHeight() / 2;
    const auto name = manager.currentName();
    const auto nameFont = fonts::sans (12.0f, true);
    const auto peakFont = fonts::mono (8.5f, 0.1f, true);
    for (int r = 0; r < shownRows(); ++r)
    {
        const auto& entry = entries[shown[static_cast<size_t> (scroll + r)]];
        const auto row = listRow (r);
        const auto current = entry.name == name;
        if (current || r == hoveredRow)
        {
            g.setColour (current ? p.ink : p.wash);
            g.fillRect (row);
        }
        g.setColour (current ? p.paper : p.ink);
        g.setFont (readable (g, nameFont));
        // The name is clipped to 496 px so it stops short of the peak figure, which is
        // right-aligned in 582 px.
        g.drawText (entry.name, row.withTrimmedLeft (12).withWidth (496), juce::Justification::centredLeft, true);
        text (g,
              signedDb (entry.designPeakDb, 1) + " dBFS",
              row.withTrimmedLeft (12).withWidth (582),
              current ? p.paper.withAlpha (0.7f) : p.muted,
              peakFont,
              juce::Justification::centredRight);
    }

    const auto n = visibleCount();
    // Example of the scroll thumb: 32 entries, scroll 8 and a 16-row page put the thumb 113 px
    // down (8/32 × 452) and make it 226 px tall. A very long list still gets an 18 px thumb.
    if (n > maxRows())
    {
        const auto listHeight = 452.0f;
        const auto count = static_cast<float> (n);
        g.setColour (p.rule);
        g.fillRect (static_cast<float> (cx + 416),
                    static_cast<float> (cy - 246) + static_cast<float> (scroll) / count * listHeight,
                    2.0f,
                    std::max (static_cast<float> (maxRows()) / count * listHeight, 18.0f));
    }
}

int PresetBrowser::categoryRowAt (juce::Point<int> point) const
{
    for (int i = 0; i < static_cast<int> (categories.size()) && categoryRowFits (i); ++i)
        if (catRow (i).contains (point))
            return i;
    return -1;
}

int PresetBrowser::presetRowAt (juce::Point<int> point) const
{
    for (int r = 0; r < shownRows(); ++r)
        if (listRow (r).contains (point))
            return r;
    return -1;
}

int PresetBrowser::footerButtonAt (juce::Point<int> point) const
{
    for (const auto button : { saveAs, remove, folder })
        if (footerButton (button).contains (point))
            return button;
    return -1;
}

void PresetBrowser::repaintArea (juce::Rectangle<int> area)
{
    // Callers pass an empty rectangle for "nothing hovered"; such rectangles are skipped.
    if (! area.isEmpty())
        repaint (area);
}

void PresetBrowser::mouseMove (const juce::MouseEvent& event)
{
    const auto point = event.getPosition();
    const auto category = categoryRowAt (point);
    const auto row = presetRowAt (point);
    const auto button = footerButtonAt (point);
    const auto onClose = closeBox().contains (point);

    // Only what the pointer left and entered is painted again; the note line follows the hovered row.
    if (category != hoveredCategory)
    {
        repaintArea (hoveredCategory >= 0 ? catRow (hoveredCategory) : juce::Rectangle<int>());
        repaintArea (category >= 0 ? catRow (category) : juce::Rectangle<int>());
        hoveredCategory = category;
    }
    if (row != hoveredRow)
    {
        repaintArea (hoveredRow >= 0 ? listRow (hoveredRow) : juce::Rectangle<int>());
        repaintArea (row >= 0 ? listRow (row) : juce::Rectangle<int>());
        repaintArea (noteLine());
        hoveredRow = row;
    }
    if (button != hoveredButton)
    {
        repaintArea (hoveredButton >= 0 ? footerButton (hoveredButton) : juce::Rectangle<int>());
        repaintArea (button >= 0 ? footerButton (button) : juce::Rectangle<int>());
        hoveredButton = button;
    }
    if (onClose != closeHovered)
    {
        repaintArea (closeBox());
        closeHovered = onClose;
    }
}

void PresetBrowser::mouseExit (const juce::MouseEvent&)
{
    // Leaving the component clears every hover at once and repaints the whole card, the note line
    // included.
    hoveredCategory = hoveredRow = hoveredButton = -1;
    closeHovered = false;
    repaint();
}

void PresetBrowser::mouseDown (const juce::MouseEvent& event)
{
    const auto point = event.getPosition();
    // A click outside the card or on the close box dismisses it; any other click inside the card
    // is handled below.
    if (! card().contains (point) || closeBox().contains (point))
    {
        dismiss();
        return;
    }
    if (const auto category = categoryRowAt (point); category >= 0)
    {
        // The scroll is reset before selectCategory(), so its clamp sees zero.
        scroll = 0;
        selectCategory (category);
        deleteError.clear();
        repaint();
        return;
    }
    if (const auto row = presetRowAt (point); row >= 0)
    {
        // Clicking a row loads its preset and keeps the browser open.
        manager.load (entries[shown[static_cast<size_t> (scroll + row)]]);
        deleteError.clear();
        repaint();
        return;
    }
    switch (footerButtonAt (point))
    {
        case saveAs:
            // The browser is hidden and onClosed is called before onSaveAs runs.
            setVisible (false);
            if (onClosed)
                onClosed();
            if (onSaveAs)
                onSaveAs();
            break;
        case remove:
            if (canDelete())
                deleteCurrent();
            break;
        case folder:
            showFolder();
            break;
        default:
            break;
    }
}

void PresetBrowser::deleteCurrent()
{
    const auto name = manager.currentName();
    // The first shown entry whose name matches the current preset is taken.
    const auto current = std::find_if (shown.begin(), shown.end(), [&] (size_t i) { return entries[i].name == name; });
    // Only a preset shown in the list is deleted: never one the user cannot see.
    if (current == shown.end() || ! entries[*current].file.existsAsFile())
        return;

    juce::String error;
    manager.deleteUser (entries[*current].file, error);
    // Whatever error deleteUser leaves becomes the note, so an empty one clears an earlier error.
    // reload() then refreshes the list and the counts.
    deleteError = error;
    reload();
    repaint();
}

void PresetBrowser::showFolder()
{
    const auto presetFolder = presets::Manager::userFolder();
    // Without a file browser, or when the folder cannot be made, nothing happens.
    if (presetFolder.createDirectory().wasOk())
        showInFileBrowser (presetFolder);
}

void PresetBrowser::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    const auto count = visibleCount();
    if (count <= maxRows())
        return;
    // 0.5 rounds to 1 and −0.5 to −1. A positive delta (wheel up) moves toward the top of the
    // list.
    const auto rows = static_cast<int> (std::round (rowsPerWheelUnit * wheel.deltaY)); // halves away from zero
    // The scroll is kept between 0 and the last full page.
    const auto scrolled = std::clamp (scroll - rows, 0, count - maxRows());
    if (scrolled == scroll)
        return;
    scroll = scrolled;
    repaint();
}

bool PresetBrowser::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        dismiss();
        return true;
    }
    if (key == juce::KeyPress::upKey || key == juce::KeyPress::downKey)
    {
        // Up steps the manager to the previous preset and down to the next. The list's scroll is
        // left as it is.
        manager.step (key == juce::KeyPress::upKey ? -1 : 1);
        deleteError.clear();
        repaint();
        return true;
    }
    return false;
}
} // namespace hx::bench
