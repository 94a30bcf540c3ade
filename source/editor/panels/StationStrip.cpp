/*
 * Shows the six stations as tiles in rack order, each with its bypass switch, and turns a click
 * into opening a station and a drag into a new order written to the "_pos" parameters. order holds
 * the station in each slot and tileX each station's drawn x; the 60 Hz timer eases tileX toward
 * the slots and stops once nothing moves and no tile is held. syncOrderFromProcessor follows the
 * processor's published order, holding off while a tile is held or a written order is pending.
 * Layout, hit testing, painting and the switches all take positions from slotBounds and tileX, so
 * they agree.
 */
#include "StationStrip.h"

#include "../look/Bench.h"

#include <algorithm>
#include <cmath>

namespace hx::bench
{
namespace
{
    constexpr int glideHz = 60;
    constexpr int slotGap = 9;
    constexpr int tileHeight = 152;
    // Closed tiles sit 7 pixels lower; the open tile starts at 0 (see paintTile).
    constexpr int closedTop = 7;
    /** A press must move this far (squared pixels) before it counts as a drag. */
    constexpr int dragThresholdSquared = 25;

    juce::String prefixOf (int station)
    {
        // The station is clamped, so the lookup always names a real module.
        return moduleDescs()[static_cast<size_t> (std::clamp (station, 0, numStations - 1))].prefix;
    }
} // namespace

StationStrip::StationStrip (HalvexAudioProcessor& halvex) : processor (halvex)
{
    // The tiles get their slot x on the first resized whose width differs from laidOutWidth.
    order = publishedOrder();
    for (int station = 0; station < numStations; ++station)
    {
        auto& power = powerSwitches[static_cast<size_t> (station)];
        power = std::make_unique<Rocker> (processor.apvts, prefixOf (station) + "_bypass", true);
        power->setStation (hueFor (station), false);
        addAndMakeVisible (*power);
        // A missing bypass parameter leaves its watcher null, and isOn then reports that station
        // as off.
        if (auto* bypass = processor.apvts.getParameter (prefixOf (station) + "_bypass"))
            bypassWatchers[static_cast<size_t> (station)] =
                std::make_unique<juce::ParameterAttachment> (*bypass, [this] (float) { repaint(); });
    }
    // Starting at once is harmless: the first tick that moves nothing stops the timer.
    startTimerHz (glideHz);
}

std::array<int, numStations> StationStrip::publishedOrder() const
{
    std::array<int, numStations> published {};
    for (size_t slot = 0; slot < published.size(); ++slot)
        published[slot] =
            std::clamp (processor.displayOrder[slot].load (std::memory_order_relaxed), 0, numStations - 1);
    return published;
}

int StationStrip::slotWidth (int slot) const
{
    // The width left after five 9-pixel gaps is split six ways, and the remainder adds a pixel to
    // each of the first slots: width 655 leaves 610, so q is 101 and r is 4, slots 0 to 3 are 102
    // wide and slots 4 and 5 are 101.
    const auto q = (getWidth() - 5 * slotGap) / numStations;
    const auto r = (getWidth() - 5 * slotGap) % numStations;
    return slot < r ? q + 1 : q;
}

juce::Rectangle<int> StationStrip::slotBounds (int slot) const
{
    const auto q = (getWidth() - 5 * slotGap) / numStations;
    const auto r = (getWidth() - 5 * slotGap) % numStations;
    // Each earlier wide slot shifts x by one pixel: at width 655, slot 5 starts at 5 × 110 + 4 =
    // 554 and ends at 655.
    return { slot * (q + slotGap) + std::min (r, slot), closedTop, slotWidth (slot), tileHeight };
}

int StationStrip::slotOf (int station) const
{
    const auto found = std::find (order.begin(), order.end(), station);
    return found == order.end() ? 0 : static_cast<int> (found - order.begin());
}

int StationStrip::moduleAt (juce::Point<int> position) const
{
    // Points outside the design height, or in a gap between slots, give -1.
    if (position.y < 0 || position.y >= designHeight)
        return -1;
    for (int slot = 0; slot < numStations; ++slot)
    {
        const auto bounds = slotBounds (slot);
        if (position.x >= bounds.getX() && position.x < bounds.getRight())
            return order[static_cast<size_t> (slot)];
    }
    return -1;
}

int StationStrip::notchCentre() const
{
    // Uses the gliding x, so the notch follows the open tile as it moves.
    return static_cast<int> (std::round (tileX[static_cast<size_t> (openStation)])) +
           slotWidth (slotOf (openStation)) / 2;
}

bool StationStrip::isOn (int station) const
{
    const auto* bypass = processor.apvts.getRawParameterValue (prefixOf (station) + "_bypass");
    // A bypass value of 0.5 or less counts as on.
    return bypass != nullptr && bypass->load() <= 0.5f;
}

void StationStrip::readOrderFromProcessor()
{
    order = publishedOrder();
    for (int slot = 0; slot < numStations; ++slot)
        tileX[static_cast<size_t> (order[static_cast<size_t> (slot)])] = static_cast<float> (slotBounds (slot).getX());
    resized();
    repaint();
}

std::array<int, numStations> StationStrip::orderOfPositions() const
{
    std::array<float, numStations> positions {};
    for (int station = 0; station < numStations; ++station)
        if (const auto* position = processor.apvts.getRawParameterValue (prefixOf (station) + "_pos"))
            positions[static_cast<size_t> (station)] = position->load();
    // Starting in station order lets stable_sort keep ties there: positions {0.4, 0, 0.4, 0.2,
    // 0.8, 0.6} give {1, 3, 0, 2, 5, 4}.
    std::array<int, numStations> byPosition { 0, 1, 2, 3, 4, 5 };
    std::stable_sort (byPosition.begin(),
                      byPosition.end(),
                      [&positions] (int a, int b)
                      { return positions[static_cast<size_t> (a)] < positions[static_cast<size_t> (b)]; });
    return byPosition;
}

void StationStrip::syncOrderFromProcessor()
{
    const auto published = publishedOrder();
    if (pending)
    {
        // The engine adopts a written order at its next block; until then the strip shows its own.
        // Once the positions ask for another order (automation rewrote them), the engine's is followed.
        if (published != pendingOrder && orderOfPositions() == pendingOrder)
            return;
        // Either the engine has adopted the written order or the positions ask for another, so the
        // published order is handled as usual from here.
        pending = false;
    }
    // A held tile is never moved from under the pointer; the first sync after release catches up.
    if (draggedStation < 0 && published != order)
        readOrderFromProcessor();
}

void StationStrip::setOpen (int station)
{
    if (station == openStation)
        return;
    openStation = station;
    // Every switch is recoloured so that only the open station's is marked open.
    for (int i = 0; i < numStations; ++i)
        powerSwitches[static_cast<size_t> (i)]->setStation (hueFor (i), i == openStation);
    if (! isTimerRunning())
        startTimerHz (glideHz);
    // resized lifts the open station's switch from y 27 to 20, matching its raised tile.
    resized();
    repaint();
}

void StationStrip::timerCallback()
{
    auto moved = false;
    for (int slot = 0; slot < numStations; ++slot)
    {
        const auto station = order[static_cast<size_t> (slot)];
        if (station == draggedStation)
            continue;
        auto& x = tileX[static_cast<size_t> (station)];
        const auto target = static_cast<float> (slotBounds (slot).getX());
        // Within 0.6 pixels a tile snaps; otherwise it covers 34% of the remaining distance per
        // tick. A tile 100 pixels away has 66 left after one tick, drops under 0.6 after 13 and
        // snaps on the next.
        if (std::abs (target - x) < 0.6f)
            x = target;
        else
        {
            x += (target - x) * 0.34f;
            moved = true;
        }
    }
    // The timer stops only when nothing moved and no tile is held.
    if (moved)
    {
        resized();
        repaint();
    }
    else if (draggedStation < 0)
        stopTimer();
}

void StationStrip::resized()
{
    // A new width (the first layout, a view change) puts the tiles straight in their slots.
    if (getWidth() != laidOutWidth)
    {
        laidOutWidth = getWidth();
        // The held tile keeps the x the pointer gives it.
        for (int slot = 0; slot < numStations; ++slot)
            if (order[static_cast<size_t> (slot)] != draggedStation)
                tileX[static_cast<size_t> (order[static_cast<size_t> (slot)])] =
                    static_cast<float> (slotBounds (slot).getX());
    }
    for (int station = 0; station < numStations; ++station)
    {
        auto& power = powerSwitches[static_cast<size_t> (station)];
        const auto x = static_cast<int> (std::round (tileX[static_cast<size_t> (station)]));
        // The switch's right edge sits 12 pixels in from the right edge of its tile.
        power->setBounds (x + slotWidth (slotOf (station)) - 52, station == openStation ? 20 : 27, 40, 21);
        power->setExplicitFocusOrder (slotOf (station) + 1); // rack order, though the open switch sits higher
    }
}

void StationStrip::mouseDown (const juce::MouseEvent& event)
{
    const auto station = moduleAt (event.getPosition());
    if (station < 0)
        return;
    // A press only arms a drag; a click opens its station only on release.
    draggedStation = station;
    dragging = false;
    dragX = slotBounds (slotOf (station)).getX();
    // grabOffset keeps the pointer at the same place within the tile while it moves.
    grabOffset = event.getPosition().x - dragX;
    if (! isTimerRunning())
        startTimerHz (glideHz);
}

void StationStrip::mouseDrag (const juce::MouseEvent& event)
{
    if (draggedStation < 0)
        return;
    // Under 5 pixels of travel (25 squared) the press stays a click; once past, dragging stays set
    // until release.
    if (! dragging && event.getPosition().getDistanceSquaredFrom (event.getMouseDownPosition()) < dragThresholdSquared)
        return;
    dragging = true;

    // Slot 0 is never narrower than any other, so clamping with its width keeps the held tile
    // inside the strip.
    const auto widest = slotWidth (0);
    dragX = std::clamp (event.getPosition().x - grabOffset, 0, getWidth() - widest);
    tileX[static_cast<size_t> (draggedStation)] = static_cast<float> (dragX);

    // The slot whose centre the held tile's centre has passed.
    const auto centre = dragX + widest / 2;
    auto target = 0;
    // At width 655, slot 1's centre is 162 and slot 2's is 273; a held tile at dragX 120 has
    // centre 171, which passes slot 1 but not slot 2, so the target is 1.
    while (target < numStations - 1)
    {
        const auto next = slotBounds (target + 1);
        if (centre < next.getX() + next.getWidth() / 2)
            break;
        ++target;
    }

    if (target != slotOf (draggedStation))
    {
        // The other five keep their order; the held station goes in at the target slot.
        std::array<int, numStations> reordered {};
        // Walks the old order, skipping the held station once and leaving the target slot to it:
        // order {0, 1, 2, 3, 4, 5} with 4 held and target 1 gives {0, 4, 1, 2, 3, 5}.
        auto others = order.begin();
        for (auto& station : reordered)
        {
            if (&station - reordered.data() == target)
            {
                station = draggedStation;
                continue;
            }
            if (*others == draggedStation)
                ++others;
            station = *others++;
        }
        order = reordered;
    }
    // The five other tiles glide to their new slots on the timer.
    resized();
    repaint();
}

void StationStrip::mouseUp (const juce::MouseEvent&)
{
    if (draggedStation < 0)
        return;
    const auto station = draggedStation;
    // Cleared before the layout calls below, so resized and the timer treat the dropped tile like
    // the others.
    draggedStation = -1;
    if (dragging)
    {
        writeOrder();
        if (onReorder)
            onReorder();
    }
    else
    {
        // A release that never passed the drag threshold opens the station.
        setOpen (station);
        if (onOpen)
            onOpen (station);
    }
    dragging = false;
    // The dropped tile glides from where it was released into its slot.
    if (! isTimerRunning())
        startTimerHz (glideHz);
    resized();
    repaint();
}

void StationStrip::writeOrder()
{
    // pendingOrder lets syncOrderFromProcessor keep showing this order until the engine publishes
    // it.
    pendingOrder = order;
    pending = true;
    for (int slot = 0; slot < numStations; ++slot)
    {
        auto* position = processor.apvts.getParameter (prefixOf (order[static_cast<size_t> (slot)]) + "_pos");
        if (position == nullptr)
            continue;
        position->beginChangeGesture();
        // Slot n is written as the real value n × 0.2 (slot 3 gives 0.6), converted to the
        // parameter's normalised range.
        position->setValueNotifyingHost (position->convertTo0to1 (static_cast<float> (slot) * 0.2f));
        position->endChangeGesture();
    }
}

void StationStrip::paint (juce::Graphics& g)
{
    g.setColour (pal().rule);
    // The rule is drawn first, so the tiles cover it.
    g.fillRect (0, 81, getWidth(), 3);

    // Closed tiles go first, then the open tile, then the held tile, so during a glide or drag the
    // open and held tiles are drawn over the others.
    for (const auto station : order)
        if (station != openStation && station != draggedStation)
            paintTile (g, station);
    if (openStation != draggedStation)
        paintTile (g, openStation);
    if (draggedStation >= 0)
        paintTile (g, draggedStation);
}

void StationStrip::paintTile (juce::Graphics& g, int station) const
{
    const auto& p = pal();
    const auto open = station == openStation;
    const auto on = isOn (station);
    const auto hue = hueFor (station);
    const auto fg = foregroundOn (hue);
    const auto w = slotWidth (slotOf (station));
    const auto x =
        station == draggedStation ? dragX : static_cast<int> (std::round (tileX[static_cast<size_t> (station)]));
    const auto top = open ? 0 : closedTop;

    plate (g, { x, top, w, tileHeight }, open ? hue : p.tile, open ? hue : p.rule);
    // The 7-pixel bar at the top shows power: on the open tile the primary or secondary foreground
    // colour, on closed tiles the hue at full or 20% alpha.
    g.setColour (open ? (on ? fg.primary : fg.secondary) : hue.withAlpha (on ? 1.0f : 0.2f));
    g.fillRect (x + 1, top + 1, std::max (w - 2, 0), 7);

    const auto primary = open ? fg.primary : (on ? p.ink : p.muted);
    // On the hue the tagline takes the full ink: the hues leave no room for a fainter one at 4.5:1.
    const auto secondary = open ? fg.primary : p.muted;
    const auto left = juce::Justification::centredLeft;

    const auto numberFont = fonts::display (44.0f, 66.0f);
    const auto numberHeight = ceilInt (numberFont.getHeight());
    text (g,
          juce::String (station + 1).paddedLeft ('0', 2),
          { x + 12, top + 18, std::max (w - 72, 0), numberHeight },
          primary,
          numberFont,
          left);

    const auto& info = stationInfo (station);
    const auto titleFont = fonts::sans (14.0f, true);
    const auto lineHeight = ceilInt (titleFont.getHeight() * 1.06f);
    const auto titleY = top + numberHeight + 24;
    text (g, info.line1, { x + 12, titleY, w - 24, lineHeight }, primary, titleFont, left);
    auto titleHeight = lineHeight;
    // A second title line is drawn only when line2 is not empty, and it pushes the subtitle down
    // by one line.
    if (info.line2.isNotEmpty())
    {
        text (g, info.line2, { x + 12, titleY + lineHeight, w - 24, lineHeight }, primary, titleFont, left);
        titleHeight = 2 * lineHeight;
    }

    const auto subtitleFont = fonts::mono (8.0f, 0.12f, false);
    text (g,
          info.subtitle,
          { x + 12, titleY + titleHeight + 6, w - 24, ceilInt (subtitleFont.getHeight()) + 2 },
          secondary,
          subtitleFont,
          left);
}
} // namespace hx::bench
