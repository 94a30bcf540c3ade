/*
 * Edits one band of a station's EQ: an optional on chip, two rows of three filter-type cells,
 * frequency, gain and Q knobs, and delete and close buttons. setBand hands the work to rebuild,
 * which discards every parameter-bound control and recreates it for the parameters named from the
 * station prefix and band index; a negative band leaves the panel hidden and empty. The type
 * parameter reaches the two rows through one attachment: showType highlights the matching cell in
 * one row and clears the other, and a click on a cell writes that type as a complete gesture. The
 * owner supplies onDelete, onClose, onChanged and partialCount.
 */
#include "BandPanel.h"

#include "EqParameterSet.h"
#include "EqStyle.h"
#include "EqText.h"
#include "editor/look/Bench.h"
#include "engine/Emphasis.h"
#include "parameters/ModuleDescs.h"

#include <array>
#include <cmath>

using hx::bench::CellStrip;
using hx::bench::Chip;
using hx::bench::KnobCell;

namespace
{
// Sets the knob cells and, through them, designHeight and the caption's height.
constexpr int knobSize = 38;

struct TypeCell
{
    int type;
    const char* label;
};

// Three to a row: the colouring kinds first, the filters that are never restored last.
constexpr std::array<TypeCell, 6> kTypeCells { { { hx::Emphasis::Bell, "BELL" },
                                                 { hx::Emphasis::Musical, "MUSICAL" },
                                                 { hx::Emphasis::LowShelf, "LOW SH" },
                                                 { hx::Emphasis::HighShelf, "HIGH SH" },
                                                 { hx::Emphasis::HighPass, "HI PASS" },
                                                 { hx::Emphasis::LowPass, "LO PASS" } } };

// The separator placed between caption parts, given as UTF-8 bytes.
const juce::String dot { juce::CharPointer_UTF8 ("\xc2\xb7") };

// Returns the cell index 0 to 2 within the row starting at firstCell, or -1 when the type lies in
// the other row. Example: HighPass gives -1 for firstCell 0 and 1 for firstCell 3.
int cellOf (int type, int firstCell)
{
    for (int i = 0; i < 3; ++i)
        if (kTypeCells[static_cast<size_t> (firstCell + i)].type == type)
            return i;
    return -1;
}

// A light, desaturated version of the station colour, used for the close outline and the caption.
juce::Colour softened (juce::Colour colour)
{
    return colour.brighter (0.9f).withSaturation (0.3f);
}
} // namespace

BandPanel::TinyButton::TinyButton (juce::String buttonLabel) : label (std::move (buttonLabel)) {}

void BandPanel::TinyButton::setOutline (juce::Colour colour)
{
    outline = colour;
    repaint();
}

void BandPanel::TinyButton::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    // Inset by half a pixel so the outline strokes land on whole pixels; the size is clamped at
    // zero for bounds under a pixel wide.
    const juce::Rectangle<float> box { bounds.getX() + 0.5f,
                                       bounds.getY() + 0.5f,
                                       std::max (bounds.getWidth() - 1.0f, 0.0f),
                                       std::max (bounds.getHeight() - 1.0f, 0.0f) };
    const auto centre = box.getCentre();
    const auto cx = centre.x, cy = centre.y;

    g.setColour (eqstyle::kWell.withAlpha (0.9f));
    g.fillRoundedRectangle (box, 3.0f);
    const auto ink = outline.withAlpha (hovered ? 1.0f : 0.6f);
    g.setColour (ink);
    g.drawRoundedRectangle (box, 3.0f, hovered ? 1.6f : 1.2f);

    // The label only picks the icon: "X" draws a cross, and any other label draws the bin (lid,
    // body, slit).
    if (label == "X")
    {
        g.drawLine (cx - 4, cy - 4, cx + 4, cy + 4, 1.7f);
        g.drawLine (cx - 4, cy + 4, cx + 4, cy - 4, 1.7f);
        return;
    }
    g.fillRect (juce::Rectangle<float> (cx - 5, cy - 4, 10, 1.6f)); // lid
    g.drawRect (juce::Rectangle<float> (cx - 3, cy - 1, 6, 6), 1.2f);
    g.drawLine (cx, cy + 0.5f, cx, cy + 3.5f, 1.0f);
}

void BandPanel::TinyButton::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void BandPanel::TinyButton::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

// Fires on press, not on release.
void BandPanel::TinyButton::mouseDown (const juce::MouseEvent&)
{
    if (onClick)
        onClick();
}

BandPanel::BandPanel (HalvexAudioProcessor& owner) : processor (owner)
{
    addAndMakeVisible (binButton);
    addAndMakeVisible (closeButton);
    binButton.onClick = [this]
    {
        if (onDelete)
            onDelete();
    };
    closeButton.onClick = [this]
    {
        if (onClose)
            onClose();
    };
    // Stays hidden until setBand gives a band of 0 or more.
    setVisible (false);
}

// The knob cell plus 8 pixels above and below, matching the y of 8 used in resized.
int BandPanel::designHeight()
{
    return KnobCell::heightFor (knobSize) + 16;
}

// Example: band 2 with suffix "_f" names the parameter as the station prefix followed by "_eq2_f";
// the caption shows this band as 3.
juce::String BandPanel::paramId (const char* suffix) const
{
    return juce::String (hx::moduleDescs()[static_cast<size_t> (station)].prefix) + "_eq" + juce::String (band) +
           suffix;
}

float BandPanel::raw (const char* suffix) const
{
    return EqParameterSet::valueOf (processor.apvts.getParameter (paramId (suffix)));
}

void BandPanel::setBand (int newStation, int newBand, juce::Colour newColour)
{
    // Repeating the same station, band and colour does nothing, so the controls and their
    // attachments are not torn down needlessly.
    if (newStation == station && newBand == band && newColour == colour)
        return;
    // Only the station is clamped; a negative band is allowed and means no band, which hides the
    // panel.
    station = std::clamp (newStation, 0, hx::numStations - 1);
    band = newBand;
    rebuild (newColour);
}

void BandPanel::rebuild (juce::Colour newColour)
{
    colour = newColour;
    // The attachment goes first, because its callback reaches into the type rows that are reset
    // next.
    typeAttachment.reset();
    onChip.reset();
    typeRowA.reset();
    typeRowB.reset();
    knobs.clear();

    if (band < 0)
    {
        setVisible (false);
        return;
    }

    auto& state = processor.apvts;
    const auto bandName = juce::String (band + 1);
    // Without an _on parameter there is no chip, and resized moves the other controls left to fill
    // the gap.
    if (state.getParameter (paramId ("_on")) != nullptr)
    {
        onChip = std::make_unique<Chip> (state, paramId ("_on"), "On");
        onChip->setStation (colour);
        onChip->setOnDark (true);
        onChip->setTitle ("Band " + bandName + " on");
        addAndMakeVisible (*onChip);
    }

    for (auto* row : { &typeRowA, &typeRowB })
    {
        const auto first = row == &typeRowA ? 0 : 3;
        *row = std::make_unique<CellStrip> (true, 0);
        std::vector<CellStrip::Cell> cells;
        for (int i = 0; i < 3; ++i)
            cells.push_back ({ kTypeCells[static_cast<size_t> (first + i)].label });
        (*row)->setCells (std::move (cells));
        (*row)->setFont (hx::bench::fonts::mono (8.0f, 0.1f, true));
        (*row)->setOnDark (true);
        (*row)->setSelected (-1);
        (*row)->setTitle ("Band " + bandName + " type");
        addAndMakeVisible (**row);
    }

    // Without a _type parameter the rows keep no selection and have no onSelect, so clicks on them
    // do nothing.
    if (auto* type = state.getParameter (paramId ("_type")))
    {
        typeRowA->setComponentID (paramId ("_type"));
        typeAttachment = std::make_unique<juce::ParameterAttachment> (
            *type,
            [this] (float value) { showType (static_cast<int> (std::round (value))); });
        for (auto* row : { typeRowA.get(), typeRowB.get() })
        {
            const auto first = row == typeRowA.get() ? 0 : 3;
            // The cell index is local to its row; first turns it into an index of kTypeCells.
            row->onSelect = [this, first] (int cell)
            {
                typeAttachment->setValueAsCompleteGesture (
                    static_cast<float> (kTypeCells[static_cast<size_t> (first + cell)].type));
                if (onChanged)
                    onChanged();
            };
        }
        // Sends the current type through showType at once, so a row shows it before any change.
        typeAttachment->sendInitialUpdate();
    }

    for (const auto& [suffix, label] :
         { std::pair { "_f", "Freq" }, std::pair { "_g", "Gain" }, std::pair { "_q", "Q" } })
    {
        knobs.push_back (std::make_unique<KnobCell> (state, paramId (suffix), label, knobSize));
        knobs.back()->setStation (colour, true);
        knobs.back()->setOnDark (true);
        addAndMakeVisible (*knobs.back());
    }

    binButton.setOutline (eqstyle::kDelete);
    closeButton.setOutline (softened (colour));
    binButton.setTitle ("Delete band " + bandName);
    closeButton.setTitle ("Close the band panel");
    // Brought to the front because the controls recreated above were added after the buttons.
    binButton.toFront (false);
    closeButton.toFront (false);

    setVisible (true);
    // Called directly because rebuilding may not change the bounds, which would leave the new
    // controls unplaced.
    resized();
    repaint();
}

void BandPanel::showType (int type)
{
    typeRowA->setSelected (cellOf (type, 0));
    typeRowB->setSelected (cellOf (type, 3));
    repaint();
    if (onChanged)
        onChanged();
}

void BandPanel::resized()
{
    if (band < 0)
        return;
    const auto w = getWidth();
    const auto knobHeight = KnobCell::heightFor (knobSize);
    // Example: with a chip, the rows start at 56 and the knobs at 246, 306 and 366; without one,
    // everything sits 48 pixels further left.
    const auto left = onChip != nullptr ? 56 : 8;
    if (onChip != nullptr)
        onChip->setBounds (8, 8, 40, 23);
    typeRowA->setBounds (left, 8, 180, 23);
    typeRowB->setBounds (left, 34, 180, 23);
    for (size_t i = 0; i < knobs.size(); ++i)
        knobs[i]->setBounds (left + 190 + 60 * static_cast<int> (i), 8, 56, knobHeight);
    binButton.setBounds (w - 34, 8, 26, 23);
    closeButton.setBounds (w - 34, 34, 26, 23);
}

juce::String BandPanel::captionText() const
{
    auto caption = "BAND " + juce::String (band + 1);
    // The type value is truncated to an int; every type except Musical shows only the band number.
    if (static_cast<int> (raw ("_type")) != hx::Emphasis::Musical)
        return caption;
    const auto spacer = "   " + dot + "   ";
    if (processor.apvts.getParameter (paramId ("_f")) != nullptr)
        caption += spacer + eqtext::noteText (raw ("_f"));
    // Appends the partial count only when the owner supplied a callback for it.
    if (partialCount)
        caption += spacer + juce::String (partialCount()) + " PARTIALS";
    return caption;
}

void BandPanel::paint (juce::Graphics& g)
{
    if (band < 0)
        return;
    const auto bounds = getLocalBounds().toFloat();
    const juce::Rectangle<float> frame { 0.5f, 0.5f, bounds.getWidth() - 1.0f, bounds.getHeight() - 1.0f };
    g.setColour (eqstyle::kWell);
    g.fillRoundedRectangle (frame, 4.0f);
    g.setColour (colour.withAlpha (0.55f));
    g.drawRoundedRectangle (frame, 4.0f, 1.2f);

    const auto knobHeight = KnobCell::heightFor (knobSize);
    // The caption fills the strip under the second type row, which starts at y 57 and runs to the
    // bottom of the knob cells' height.
    hx::bench::text (g,
                     captionText(),
                     { 8, 57, 228, knobHeight - 49 },
                     softened (colour).withAlpha (0.8f),
                     hx::bench::fonts::mono (8.955224f, 0.0f, false),
                     juce::Justification::centredLeft);
}

// Draws only text into the area the caller gives; the panel does not call it itself.
void BandPanel::paintEmptyHint (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour hintColour) const
{
    hx::bench::text (g,
                     "CLICK A NODE TO EDIT ITS BAND HERE",
                     area,
                     hintColour.withAlpha (hx::bench::quietLightAlpha),
                     hx::bench::fonts::mono (10.074627f, 0.0f, false),
                     juce::Justification::centred);
}
