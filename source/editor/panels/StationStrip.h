#pragma once

#include "../widgets/Rocker.h"
#include "plugin/HalvexAudioProcessor.h"

#include <array>
#include <functional>
#include <memory>

namespace hx::bench
{
/** The rack as six tiles in processing order, each with its station's power switch. A click opens a
    station; dragging a tile sideways reorders the rack, written to the six "_pos" parameters as one
    user action when the tile is dropped. Tiles glide to new places at 60 Hz; an order published by
    the processor (automation, a preset, undo) makes them jump, except while a tile is held or while
    the order just written has not been adopted yet. Message thread only. */
class StationStrip : public juce::Component, private juce::Timer
{
public:
    explicit StationStrip (HalvexAudioProcessor& processor);

    /** Takes the processor's order; the tiles jump to their slots. */
    void readOrderFromProcessor();
    /** Follows the processor's order (every bench tick). */
    void syncOrderFromProcessor();

    juce::Rectangle<int> slotBounds (int slot) const;
    /** The slot showing a station (0 when none does). */
    int slotOf (int station) const;
    /** The station under a point, or -1. */
    int moduleAt (juce::Point<int> position) const;
    /** The centre of the open tile, where the detail plate's notch points. */
    int notchCentre() const;

    void setOpen (int station);
    int getOpen() const { return openStation; }
    const std::array<int, numStations>& getOrder() const { return order; }
    float getTileX (int station) const { return tileX[static_cast<size_t> (station)]; }
    Rocker& getPowerSwitch (int station) { return *powerSwitches[static_cast<size_t> (station)]; }

    std::function<void (int)> onOpen;
    std::function<void()> onReorder;

    /** One frame of the glide (what the 60 Hz timer calls). */
    void timerCallback() override;
    void resized() override;
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

    /** Writes the shown order to the "_pos" parameters, each as one gesture. */
    void writeOrder();

    static constexpr int designHeight = 159;

private:
    int slotWidth (int slot) const;
    bool isOn (int station) const;
    void paintTile (juce::Graphics& g, int station) const;
    std::array<int, numStations> publishedOrder() const;
    /** The order the six "_pos" parameters ask for: by position, ties in station order, as the engine sorts. */
    std::array<int, numStations> orderOfPositions() const;

    HalvexAudioProcessor& processor;
    std::array<int, numStations> order { 0, 1, 2, 3, 4, 5 };
    std::array<int, numStations> pendingOrder {};
    bool pending = false;
    int openStation = 3;
    int draggedStation = -1;
    int grabOffset = 0, dragX = 0;
    bool dragging = false;
    int laidOutWidth = 0;
    std::array<float, numStations> tileX {};
    std::array<std::unique_ptr<Rocker>, numStations> powerSwitches;
    /** A power change, from the switch or the host, recolours the tile's bar and type. */
    std::array<std::unique_ptr<juce::ParameterAttachment>, numStations> bypassWatchers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StationStrip)
};
} // namespace hx::bench
