#include "BenchView.h"

#include "../look/Bench.h"
#include "../widgets/Fader.h"
#include "../widgets/KnobCell.h"
#include "PanelSizes.h"

#include <algorithm>
#include <cmath>

namespace hx::bench
{
namespace
{
    constexpr int narrowDesignWidth = 1180;
    constexpr int margin = 24;

    int ceilInt (float value)
    {
        return static_cast<int> (std::ceil (value));
    }
} // namespace

BenchView::BenchView (HalvexAudioProcessor& halvex) : processor (halvex), header (halvex)
{
    // Tab moves through the bench's controls in reading order and stays inside the bench.
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    setTitle ("Halvex Saturation");
    addAndMakeVisible (header);
    header.setView (view);
    header.onViewChanged = [this] (View chosen) { setView (chosen); };
    setStation (openStation);
}

void BenchView::setView (View chosen)
{
    if (chosen == view)
        return;
    view = chosen;
    header.setView (view);
    resized();
    repaint();
    if (onDesignSizeChange)
        onDesignSizeChange();
}

void BenchView::setStation (int station)
{
    openStation = std::clamp (station, 0, 5);
    repaint();
}

int BenchView::designWidth() const
{
    return view == View::allSix ? panel_sizes::allSixDesignWidth() : narrowDesignWidth;
}

int BenchView::designHeight() const
{
    const auto m8 = ceilInt (fonts::mono (8.0f, 0.2f, true).getHeight());
    int base = 0;
    switch (view)
    {
        case View::focus:
            base = panel_sizes::detailPlateDesignHeight() + 698;
            break;
        case View::emphasis:
            base = m8 + KnobCell::heightFor (52) + 922;
            break;
        case View::allSix:
            base = ceilInt (fonts::display (31.0f, 66.0f).getHeight()) + std::max (Fader::designHeight(), 28) +
                   panel_sizes::cardKnobRows() * (KnobCell::heightFor (54) + 13) + 619;
            break;
    }
    // The footer's place, collapsed: 30 high and 24 above the bottom, 14 below the panel above it.
    return base + panel_sizes::footerCollapsedHeight + 38;
}

void BenchView::resized()
{
    const auto contentWidth = getWidth() - 2 * margin;
    header.setBounds (margin, 22, contentWidth, 62);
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
}
} // namespace hx::bench
