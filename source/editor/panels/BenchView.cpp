/*
 * Lays out and coordinates the whole bench. The header, preset bar and analyser well sit on top.
 * Below them comes, depending on the view, the station strip with the detail plate, the strip with
 * the emphasis row, or the six cards, then the footer, with the preset browser and save dialog
 * laid over everything. setView switches which panels are visible, lays them out again and tells
 * the owner through onDesignSizeChange that the design size changed. setStation sends one open
 * station to every panel, and tick refreshes the panels that are on screen.
 */
#include "BenchView.h"

#include "../look/Bench.h"

#include <algorithm>
#include <cmath>

namespace hx::bench
{
namespace
{
    constexpr int narrowDesignWidth = 1180;
    constexpr int margin = 24;

    int labelHeight()
    {
        return ceilInt (fonts::mono (8.0f, 0.2f, true).getHeight());
    }

    /** Where each view's last panel ends, above the footer. */
    int wellHeight (View view)
    {
        return view == View::emphasis ? 520 : 330;
    }

    int allSixCardsHeight()
    {
        // A title line, the fader (at least 28 tall), each knob row plus 13, and 94 pixels of
        // fixed spacing.
        return ceilInt (fonts::display (31.0f, 66.0f).getHeight()) + std::max (Fader::designHeight(), 28) +
               AllSixView::cardKnobRows() * (KnobCell::heightFor (54) + 13) + 94;
    }

    int emphasisRowHeight()
    {
        return labelHeight() + KnobCell::heightFor (52) + 30;
    }

    /** Tab order without a default: JUCE focuses a container's default control when something that
        takes no keys is clicked or the focused control hides, which would leave the first control
        (Fast Comp's power switch) answering the host's Space. Here those fall through to nothing. */
    class TabOnlyTraverser : public juce::KeyboardFocusTraverser
    {
    public:
        juce::Component* getDefaultComponent (juce::Component*) override { return nullptr; }
    };
} // namespace

BenchView::BenchView (HalvexAudioProcessor& halvex) :
    processor (halvex), header (halvex), presetBar (halvex), analyserWell (halvex), strip (halvex), plate (halvex),
    allSix (halvex), emphasisRow (halvex), footer (halvex), presetBrowser (halvex), saveDialog (halvex)
{
    // Makes Tab move among the bench's controls through the traverser that
    // createKeyboardFocusTraverser returns.
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    setTitle ("Halvex Saturation");
    addAndMakeVisible (header);
    addAndMakeVisible (presetBar);
    addAndMakeVisible (analyserWell);
    addAndMakeVisible (strip);
    addAndMakeVisible (plate);
    addChildComponent (allSix);
    addChildComponent (emphasisRow);
    addAndMakeVisible (footer);
    // Over everything else; each shows itself when opened.
    addChildComponent (presetBrowser);
    addChildComponent (saveDialog);

    // The header starts on the current view, and setView keeps it in step after that.
    header.setView (view);
    header.onViewChanged = [this] (View chosen) { setView (chosen); };
    strip.onOpen = [this] (int station) { setStation (station); };
    allSix.onOpen = [this] (int station) { setStation (station); };
    presetBar.onBrowse = [this] { presetBrowser.open(); };
    presetBar.onSave = [this] { saveDialog.open(); };
    presetBrowser.onSaveAs = [this] { saveDialog.open(); };
    presetBrowser.onClosed = [this] { presetBar.refresh(); };
    saveDialog.onClosed = [this] { presetBar.refresh(); };
    // Opening or closing the footer changes designHeight, so the owner is told.
    footer.onToggle = [this]
    {
        resized();
        repaint();
        if (onDesignSizeChange)
            onDesignSizeChange();
    };
    // Sends the default open station to every panel once all of them exist.
    setStation (openStation);
}

void BenchView::setView (View chosen)
{
    if (chosen == view)
        return;
    view = chosen;
    header.setView (view);
    // The strip shows in the focus and emphasis views, the plate only in focus, the row only in
    // emphasis and the cards only in all six. The well's chips hide in emphasis.
    plate.setVisible (view == View::focus);
    allSix.setVisible (view == View::allSix);
    strip.setVisible (view != View::allSix);
    emphasisRow.setVisible (view == View::emphasis);
    analyserWell.setChromeVisible (view != View::emphasis);
    resized();
    repaint();
    if (onDesignSizeChange)
        onDesignSizeChange();
}

void BenchView::setStation (int station)
{
    // Out-of-range stations are clamped, so −1 opens station 0.
    openStation = std::clamp (station, 0, numStations - 1);
    strip.setOpen (openStation);
    plate.setStation (openStation);
    allSix.setOpen (openStation);
    emphasisRow.setStation (openStation);
    analyserWell.setStation (openStation);
    // Read after the strip has moved to the new station, so the plate's notch matches it.
    plate.setNotchCentre (strip.notchCentre());
    analyserWell.setProbe (openStation + 1); // listening just after the open station
    repaint();
}

int BenchView::designWidth() const
{
    return view == View::allSix ? AllSixView::designWidth() : narrowDesignWidth;
}

int BenchView::designHeight() const
{
    int base = 0;
    switch (view)
    {
        case View::focus:
            // Each base equals where resized ends that view's last panel. For focus that is 330 +
            // plate + 368 = plate + 698, for emphasis 520 + row + 372, and for all six 330 + cards
            // + 195.
            base = DetailPlate::designHeight() + 698;
            break;
        case View::emphasis:
            base = labelHeight() + KnobCell::heightFor (52) + 922;
            break;
        case View::allSix:
            base = allSixCardsHeight() + 525;
            break;
    }
    // The footer sits 14 below the panel above it and ends 24 above the bottom.
    return base + footer.designHeight() + 38;
}

void BenchView::resized()
{
    const auto contentWidth = getWidth() - 2 * margin;
    const auto well = wellHeight (view);
    header.setBounds (margin, 22, contentWidth, 62);
    presetBar.setBounds (margin, 91, contentWidth, 68);
    // The overlays span the whole bench so they can cover it when opened.
    presetBrowser.setBounds (getLocalBounds());
    saveDialog.setBounds (getLocalBounds());
    // The top rows are fixed: header at 22, preset bar at 91, well at 177. Everything below starts
    // 18 pixels under the well, at well + 195.
    analyserWell.setBounds (margin, 177, contentWidth, well);

    int base = 0;
    if (view == View::allSix)
    {
        allSix.setBounds (margin, well + 195, contentWidth, allSixCardsHeight());
        base = well + allSixCardsHeight() + 195;
    }
    else
    {
        strip.setBounds (margin, well + 195, contentWidth, StationStrip::designHeight);
        if (view == View::focus)
        {
            plate.setBounds (margin, well + 359, contentWidth, DetailPlate::designHeight() + 9);
            plate.setNotchCentre (strip.notchCentre());
            base = well + DetailPlate::designHeight() + 368;
        }
        else
        {
            emphasisRow.setBounds (margin, well + 372, contentWidth, emphasisRowHeight());
            base = well + emphasisRowHeight() + 372;
        }
    }
    footer.setBounds (margin, base + 14, contentWidth, footer.designHeight());
}

std::unique_ptr<juce::ComponentTraverser> BenchView::createKeyboardFocusTraverser()
{
    return std::make_unique<TabOnlyTraverser>();
}

bool BenchView::tabIn (bool forwards)
{
    // Uses the same traverser that Tab uses, so tabbing in lands on the control that Tab from
    // either edge would reach.
    const auto controls = TabOnlyTraverser().getAllComponents (this);
    if (controls.empty())
        return false;
    // tabbingIn is true only while focus is being grabbed, and it is restored when this scope
    // ends.
    const juce::ScopedValueSetter<bool> tabbing (tabbingIn, true);
    (forwards ? controls.front() : controls.back())->grabKeyboardFocus();
    return true;
}

void BenchView::takeBackKeyboard()
{
    // An open overlay takes the keyboard first, the dialog ahead of the browser. Otherwise any
    // focus held inside the bench is given up.
    if (saveDialog.isVisible())
        saveDialog.takeKeyboard();
    else if (presetBrowser.isVisible())
        presetBrowser.grabKeyboardFocus();
    else if (auto* focused = getCurrentlyFocusedComponent(); focused != nullptr && isParentOf (focused))
        focused->giveAwayKeyboardFocus();
}

void BenchView::paint (juce::Graphics& g)
{
    g.fillAll (pal().paper);
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.drawRect (getLocalBounds(), 1);
}

void BenchView::tick()
{
    header.refresh();
    presetBar.refresh();
    footer.refresh();
    // The cards and the plate are refreshed only while they are on screen. The strip's order is
    // synced on every tick, even in the all-six view where the strip is hidden.
    if (view == View::allSix)
        allSix.refresh();
    if (view == View::focus)
    {
        plate.refresh();
        // The plate's notch follows the strip on every tick.
        plate.setNotchCentre (strip.notchCentre());
    }
    strip.syncOrderFromProcessor();
}
} // namespace hx::bench
