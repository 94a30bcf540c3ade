/*
 * Shows and edits the preset, A/B and input-match state by polling: refresh() reads the preset
 * manager, the processor's slots and history, the atomic source peak and the in_gain value, and
 * copies them into the shown* fields. paint() draws only from those fields and `hovered`.
 * resized() fixes the name box width, box() turns that width into every target's rectangle, and
 * targetAt() hit-tests those rectangles for hover and clicks. Each click that changes state acts
 * on the manager or processor and then calls refresh() at once, so the bar catches up before the
 * editor's next tick.
 */
#include "PresetBar.h"

#include "../look/Bench.h"
#include "DesignLevels.h"
#include "PresetDrawing.h"
#include "presets/PresetTable.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace hx::bench
{
namespace
{
    // Every target and every figure sits in this one row, from y 22 to 54; box() and
    // sourceReadoutArea() both build on it.
    constexpr int targetTop = 22;
    constexpr int targetHeight = 32;
    constexpr int readoutWidth = 78;
    // Below this the source is silence, and there is nothing to match.
    constexpr float quietestSourceDb = -80.0f;
    // The figure sourcePeakDb() reports for a peak at or below audibleLinearPeak. It lies under
    // quietestSourceDb, so such a source shows the doubled `minus` string and MATCH is disabled.
    constexpr float silentSourceDb = -100.0f;
    // This linear peak is exactly the dB threshold above it: 20·log10(0.0001) = −80.
    constexpr float audibleLinearPeak = 0.0001f;
    // The trim is "MATCHED" within 1 dB of the wanted one, and asks for attention from 6 dB off.
    constexpr float matchedWithinDb = 1.0f;
    // matchLook() example with a wanted trim of 4.0 dB: a trim of 3.2 is 0.8 off and reads
    // MATCHED, 1.5 is 2.5 off and is plain, −2.5 is 6.5 off and is the accent.
    constexpr float accentFromDb = 6.0f;

    // refresh() compares source peaks at this resolution, so it repaints only when the figure on
    // screen would change: −12.34 gives −123 and −12.36 gives −124.
    int tenths (float db)
    {
        return juce::roundToInt (db * 10.0f);
    }

    juce::Font labelFont()
    {
        return fonts::mono (8.0f, 0.2f, true);
    }

    const juce::String minus { juce::CharPointer_UTF8 ("\xe2\x88\x92") };
    const juce::String arrow { juce::CharPointer_UTF8 ("\xe2\x86\x92") };

    // The compare group and the history buttons between SAVE and the readouts, in name-box-relative
    // places; the name box gives up their width.
    constexpr int compareX = 168, slotWidth = 30, copyX = 234, copyWidth = 46, undoX = 296, redoX = 325;
    // resized() gives the name box the bar's width less this, clamped to the range below. A 1100
    // px bar gives 318, a 900 px bar gives 260 and a 1500 px bar gives 560.
    constexpr int groupsWidth = 782; // the bar less the name box, at the narrowest spacing
    constexpr int narrowestNameBox = 260, widestNameBox = 560;

    // Any value other than slotB reads "A".
    juce::String slotName (int slot)
    {
        return slot == SettingsSlots::slotB ? "B" : "A";
    }

    /** The history's arrow, a half turn over the button's centre ending in a head: pointing back for
        undo, forward for redo; drawn as lines like the footer's chevron, since the bench's faces have
        no such glyph. */
    void drawHistoryArrow (juce::Graphics& g, juce::Rectangle<int> area, bool forward, juce::Colour colour)
    {
        constexpr float radius = 5.5f, head = 3.0f, thickness = 1.6f;
        // The arc rises a radius above its centre and the head hangs below its ends, so the centre
        // is lowered 2.5 px within the button.
        const auto centre = area.toFloat().getCentre().translated (0.0f, 2.5f);
        const auto side = forward ? 1.0f : -1.0f;
        juce::Path arc;
        arc.addCentredArc (centre.x,
                           centre.y,
                           radius,
                           radius,
                           0.0f,
                           -side * juce::MathConstants<float>::halfPi,
                           side * juce::MathConstants<float>::halfPi,
                           true);
        // The tip is the arc's last point, at the centre's height plus one pixel: on the right for
        // redo and on the left for undo. The two head strokes rise from it to either side.
        const auto tip = juce::Point<float> (centre.x + side * radius, centre.y + 1.0f);
        arc.startNewSubPath (tip.translated (-head, -head));
        arc.lineTo (tip);
        arc.lineTo (tip.translated (head, -head));
        g.setColour (colour);
        // Butt caps stop each line at its end points, so the head's strokes meet the tip without
        // overshooting it.
        g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    /** A labelled figure: the label over the bar's top line, the figure in the target row. */
    void readout (juce::Graphics& g,
                  juce::Rectangle<int> area,
                  const juce::String& label,
                  const juce::String& value,
                  juce::Colour valueColour,
                  bool highlighted)
    {
        const auto right = juce::Justification::centredRight;
        // The label uses the band from y 7 to 20, above the target row. Only the design readout
        // passes `highlighted`, and it does so on hover.
        text (g,
              label,
              { area.getX(), 7, area.getWidth(), 13 },
              highlighted ? pal().ink : pal().muted,
              labelFont(),
              right);
        text (g, value, area, valueColour, fonts::mono (15.0f, 0.0f, true), right);
    }
} // namespace

// When the parameter lookup returns null, inputTrimDb() reads 0 dB in place of dereferencing it.
PresetBar::PresetBar (HalvexAudioProcessor& halvex) :
    processor (halvex), manager (halvex.presetManager), inputTrim (halvex.apvts.getRawParameterValue ("in_gain"))
{
    setTitle ("Preset");
    // What the first paint shows, before the editor's first tick.
    refresh();
}

juce::Rectangle<int> PresetBar::box (Target target) const
{
    // Targets from slotA onward sit in the compare and history group, placed relative to the name
    // box width `w`. The arrays are indexed by target − slotA in enum order (A, B, copy, undo,
    // redo), so a new target needs an entry in both arrays. With w = 318, next sits at 366 and
    // save at 404.
    const auto w = nameBoxWidth, b = getWidth();
    if (target >= slotA)
    {
        const auto index = static_cast<size_t> (target - slotA);
        const auto x = std::array { compareX, compareX + slotWidth, copyX, undoX, redoX }[index];
        const auto width = std::array { slotWidth, slotWidth, copyWidth, 26, 26 }[index];
        return { w + x, targetTop, width, targetHeight };
    }
    const auto x = std::array { 16, 45, w + 48, w + 86, b - 400, b - 128 }[static_cast<size_t> (target)];
    const auto width = std::array { 26, w, 26, 66, readoutWidth, 112 }[static_cast<size_t> (target)];
    return { x, targetTop, width, targetHeight };
}

int PresetBar::targetAt (juce::Point<int> point) const
{
    // The first box that contains the point wins. The list is in enum order, and the returned int
    // is the Target value.
    for (const auto target :
         { previous, nameBox, next, save, designReadout, match, slotA, slotB, copySlot, undo, redo })
        if (box (target).contains (point))
            return target;
    return -1;
}

juce::String PresetBar::title() const
{
    const auto name = manager.currentName();
    return name.isEmpty() ? juce::String ("No preset") : name;
}

float PresetBar::wanted() const
{
    // This uses the shown source peak rather than a fresh one, so MATCH's text agrees with the
    // SOURCE figure beside it. mouseDown reads the peak fresh when it applies the match.
    return manager.matchTrimDb (shownSourceDb);
}

PresetBar::MatchLook PresetBar::matchLook() const
{
    // A silent source disables the button whatever the trim.
    if (shownSourceDb <= quietestSourceDb)
        return MatchLook::disabled;
    const auto distance = std::abs (wanted() - shownTrimDb);
    if (distance < matchedWithinDb)
        return MatchLook::matched;
    return distance < accentFromDb ? MatchLook::plain : MatchLook::accent;
}

juce::String PresetBar::matchText() const
{
    switch (matchLook())
    {
        case MatchLook::disabled:
            return "MATCH";
        case MatchLook::matched:
            return "MATCHED";
        case MatchLook::plain:
        case MatchLook::accent:
            break;
    }
    // Plain and accent both read the wanted trim, signed, to one decimal.
    return "MATCH " + signedDb (wanted(), 1);
}

bool PresetBar::matchIsAccent() const
{
    return matchLook() == MatchLook::accent;
}

juce::String PresetBar::copyText() const
{
    // The other slot is taken as 1 − live; slotName() turns any value other than slotB into "A".
    return slotName (shownLiveSlot) + arrow + slotName (1 - shownLiveSlot);
}

float PresetBar::sourcePeakDb() const
{
    const auto peak = processor.sourcePeak.load (std::memory_order_relaxed);
    // A peak of 0.25 gives about −12.0 dB. Anything at or below 0.0001 reports silentSourceDb
    // rather than a dB value under −80.
    return peak > audibleLinearPeak ? 20.0f * std::log10 (std::max (peak, 1.0e-12f)) : silentSourceDb;
}

float PresetBar::inputTrimDb() const
{
    return inputTrim != nullptr ? inputTrim->load (std::memory_order_relaxed) : 0.0f;
}

// All values are read before any is compared, so a full repaint stores a consistent set.
void PresetBar::refresh()
{
    const auto source = sourcePeakDb();
    const auto design = manager.designPeakDb();
    const auto trim = inputTrimDb();
    const auto modified = manager.modified();
    const auto name = manager.currentName();
    const auto category = manager.currentCategory();
    const auto note = manager.currentNote();
    const auto liveSlot = processor.abSlots.liveSlot();
    const auto canUndo = processor.history.canUndo(), canRedo = processor.history.canRedo();
    // Floats are compared approximately, so rounding noise in the design peak or trim does not
    // force a full repaint.
    const auto onlySourceMoved = juce::approximatelyEqual (design, shownDesignDb) &&
                                 juce::approximatelyEqual (trim, shownTrimDb) && modified == shownModified &&
                                 name == shownName && category == shownCategory && note == shownNote &&
                                 liveSlot == shownLiveSlot && canUndo == shownCanUndo && canRedo == shownCanRedo;
    if (onlySourceMoved)
    {
        // The bar's most frequent change, with audio playing: only the figure and the button it sets.
        if (tenths (source) != tenths (shownSourceDb))
        {
            shownSourceDb = source;
            // Only the SOURCE figure and MATCH depend on the source peak, so only their union is
            // repainted.
            repaint (sourceReadoutArea().getUnion (box (match)));
        }
        return;
    }
    shownLiveSlot = liveSlot;
    shownCanUndo = canUndo;
    shownCanRedo = canRedo;
    shownSourceDb = source;
    shownDesignDb = design;
    shownTrimDb = trim;
    shownModified = modified;
    shownName = name;
    shownCategory = category;
    shownNote = note;
    repaint();
}

juce::Rectangle<int> PresetBar::sourceReadoutArea() const
{
    // The source figure sits between the DESIGN readout (width − 400) and the IN TRIM readout
    // (width − 220).
    return { getWidth() - 310, targetTop, readoutWidth, targetHeight };
}

void PresetBar::resized()
{
    const auto width = getWidth();
    nameBoxWidth = std::clamp (width - groupsWidth, narrowestNameBox, widestNameBox);
}

void PresetBar::paint (juce::Graphics& g)
{
    const auto& p = pal();
    const auto width = getWidth();
    const auto w = nameBoxWidth;
    const auto left = juce::Justification::centredLeft;
    plate (g, getLocalBounds(), p.wash, p.rule);
    text (g, "PRESET", { 45, 7, 200, 13 }, p.muted, labelFont(), left);

    preset_ui::drawPlainButton (g, box (previous), juce::CharPointer_UTF8 ("\xe2\x80\xb9"), hovered == previous);
    preset_ui::drawPlainButton (g, box (next), juce::CharPointer_UTF8 ("\xe2\x80\xba"), hovered == next);
    preset_ui::drawPlainButton (g, box (save), "SAVE", hovered == save);

    plate (g, box (nameBox), hovered == nameBox ? p.tile : p.plate, p.rule);
    // The name gets the box's width less 50 px, which leaves room for the left inset and the mark
    // at the right. The category label takes its measured width plus a 12 px gap, capped by what
    // is available. With w = 318 and a label 60 px wide, the name starts at x 129 and has 196 px.
    auto available = std::max (w - 50, 0);
    auto nameX = 57;
    if (shownName.isNotEmpty())
    {
        const auto categoryFont = fonts::mono (8.5f, 0.18f, true);
        const auto category = presets::categoryName (shownCategory).toUpperCase();
        const auto c = ceilInt (textWidth (category, categoryFont)) + 12;
        text (g, category, { 57, targetTop, c, targetHeight }, p.muted, categoryFont, left);
        const auto used = std::min (available, c);
        nameX += used;
        available -= used;
    }
    // A long name ends in an ellipsis before the modified mark rather than running under it.
    g.setColour (p.ink);
    g.setFont (readable (g, fonts::sans (13.0f, true)));
    g.drawText (getShownTitle(), juce::Rectangle<int> (nameX, targetTop, available, targetHeight), left, true);
    if (shownModified)
    {
        g.setColour (col::mark);
        // The dot is 5 px, centred on the target row's middle (y 38), 26 px inside the name box's
        // right edge.
        g.fillEllipse (static_cast<float> (w + 19), 35.5f, 5.0f, 5.0f);
    }
    // The mark is right-aligned 10 px inside the name box's right edge.
    text (g,
          juce::CharPointer_UTF8 ("\xe2\x96\xbe"),
          { 45, targetTop, w - 10, targetHeight },
          p.muted,
          fonts::mono (9.0f, 0.0f, true),
          juce::Justification::centredRight);

    paintCompare (g);

    g.setColour (p.muted);
    g.setFont (readable (g, fonts::mono (9.0f, 0.06f, false)));
    // The note row lies below the target row and spans the bar less margins; a long note is
    // clipped with an ellipsis.
    g.drawText (shownNote, juce::Rectangle<int> (45, 56, width - 61, 13), left, true);

    readout (g, box (designReadout), "DESIGN dBFS", signedDb (shownDesignDb, 1), p.ink, hovered == designReadout);
    const auto sourceArea = sourceReadoutArea();
    if (shownSourceDb > quietestSourceDb)
        readout (g, sourceArea, "SOURCE dBFS", signedDb (shownSourceDb, 1), p.ink, false);
    else
        readout (g, sourceArea, "SOURCE dBFS", minus + minus, p.muted, false);
    readout (g,
             { width - 220, targetTop, readoutWidth, targetHeight },
             "IN TRIM dB",
             signedDb (shownTrimDb, 1),
             shownTrimDb == 0.0f ? p.muted : p.ink,
             false);

    const auto look = matchLook();
    // MATCHED is drawn as disabled, yet mouseDown still applies a match when it is clicked.
    const auto isEnabled = look == MatchLook::plain || look == MatchLook::accent;
    preset_ui::drawButton (g, box (match), matchText(), isEnabled, hovered == match, look == MatchLook::accent);
}

void PresetBar::paintCompare (juce::Graphics& g) const
{
    const auto& p = pal();
    const auto w = nameBoxWidth;
    const auto left = juce::Justification::centredLeft;
    // COMPARE spans from slot A to the end of the copy button.
    text (g, "COMPARE", { w + compareX, 7, copyX + copyWidth - compareX, 13 }, p.muted, labelFont(), left);
    text (g, "HISTORY", { w + undoX, 7, 80, 13 }, p.muted, labelFont(), left);

    // The two slots as a joined cell strip: the live one filled with ink, the other a plain cell.
    const auto font = fonts::mono (9.0f, 0.14f, true);
    for (const auto slot : { SettingsSlots::slotA, SettingsSlots::slotB })
    {
        const auto cell = box (slot == SettingsSlots::slotA ? slotA : slotB);
        const auto isLive = slot == shownLiveSlot;
        const auto isHovered = hovered == (slot == SettingsSlots::slotA ? slotA : slotB);
        // The live cell is filled with ink and carries paper-coloured text; the cells have no
        // border of their own.
        plate (g, cell, isLive ? p.ink : isHovered ? p.tile : p.plate, juce::Colours::transparentBlack);
        text (g, slotName (slot), cell, isLive ? p.paper : p.ink, font, juce::Justification::centred);
    }
    g.setColour (p.rule);
    // A one-pixel rule at slot B's left edge divides the two cells, and the hairline then frames
    // both as one strip.
    g.fillRect (box (slotB).getX(), targetTop, 1, targetHeight);
    hairline (g, box (slotA).getUnion (box (slotB)), p.rule);

    preset_ui::drawPlainButton (g, box (copySlot), copyText(), hovered == copySlot);
    for (const auto target : { undo, redo })
    {
        const auto isEnabled = target == undo ? shownCanUndo : shownCanRedo;
        // The hover look is drawn only when the button is enabled.
        preset_ui::drawButton (g, box (target), {}, isEnabled, isEnabled && hovered == target, false);
        drawHistoryArrow (g, box (target), target == redo, isEnabled ? p.ink : p.muted);
    }
}

void PresetBar::setHovered (int target)
{
    if (target == hovered)
        return;
    hovered = target;
    // Any hover change repaints the whole bar.
    repaint();
}

void PresetBar::mouseMove (const juce::MouseEvent& event)
{
    setHovered (targetAt (event.getPosition()));
}

void PresetBar::mouseExit (const juce::MouseEvent&)
{
    setHovered (-1);
}

void PresetBar::stepDesignLevel (bool backwards)
{
    const auto count = static_cast<int> (kLevels.size());
    // A design peak that is none of the levels steps as if it were the first.
    const auto current = std::max (designLevelIndex (manager.designPeakDb()), 0);
    // The level wraps in both directions. From −18 (index 7) it goes forward to −3; from −3 (index
    // 0) it goes back to −18. A design peak of −9 counts as index 0, so it goes forward to −6 and
    // back to −18.
    const auto chosen = (current + (backwards ? count - 1 : 1)) % count;
    manager.setDesignPeakDb (kLevels[static_cast<size_t> (chosen)]);
}

void PresetBar::mouseDown (const juce::MouseEvent& event)
{
    // Browse, save and an empty spot return without refresh(): the first two hand off to their
    // callbacks. Every other target refreshes after acting.
    switch (targetAt (event.getPosition()))
    {
        case previous:
            manager.step (-1);
            break;
        case next:
            manager.step (1);
            break;
        case nameBox:
            if (onBrowse)
                onBrowse();
            return;
        case save:
            if (onSave)
                onSave();
            return;
        case designReadout:
            // Shift or the right button steps backwards.
            stepDesignLevel (event.mods.isShiftDown() || event.mods.isRightButtonDown());
            break;
        case match:
            // Whatever the button reads, "MATCHED" included: the source may have moved since.
            manager.applyMatch (sourcePeakDb());
            break;
        case slotA:
            processor.selectSettingsSlot (SettingsSlots::slotA);
            break;
        case slotB:
            processor.selectSettingsSlot (SettingsSlots::slotB);
            break;
        case copySlot:
            // The live slot is read from the processor now, not from shownLiveSlot.
            processor.copySettingsSlot (processor.abSlots.liveSlot(), 1 - processor.abSlots.liveSlot());
            break;
        case undo:
            processor.history.undo();
            break;
        case redo:
            processor.history.redo();
            break;
        default:
            return;
    }
    refresh();
}
} // namespace hx::bench
