#pragma once

#include "../widgets/Chip.h"
#include "../widgets/Fader.h"
#include "../widgets/KnobCell.h"
#include "../widgets/Rocker.h"
#include "plugin/HalvexAudioProcessor.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace hx::bench
{
/** The ALL SIX view: a card per station in station order, each with its number, title, crest status,
    power switch, a model selector stepped with arrows, every knob at a smaller size, the mix fader
    and the emphasis chip. A click on a card (outside its controls and arrows) opens that station for
    the whole bench. The cards are built once and live with the view. Message thread only. */
class AllSixView : public juce::Component
{
public:
    explicit AllSixView (HalvexAudioProcessor& processor);

    /** Knob rows of the cards: the most any station needs. */
    static int cardKnobRows();
    static int cardHeight();
    static int designHeight() { return cardHeight(); }
    /** The view's width: the widest card's knob gap is exactly 7 pixels. */
    static int designWidth();
    juce::Rectangle<int> cardBounds (int index) const;

    void setOpen (int station);
    int getOpen() const { return openStation; }
    /** Follows bypass, hue and model of every card (every bench tick in this view). */
    void refresh();
    /** Steps a station's model by one, wrapping at both ends, as one gesture. */
    void stepModel (int station, int direction);
    int shownModel (int station) const { return cards[static_cast<size_t> (station)].modelShown; }
    /** The line under a card's title: the crest its station gives back, or "BYPASSED". */
    juce::String statusText (int station) const;

    struct Card
    {
        int station = 0;
        std::vector<std::unique_ptr<KnobCell>> knobCells;
        std::unique_ptr<Rocker> power;
        std::unique_ptr<Fader> mix;
        std::unique_ptr<Chip> emphasis;
        int modelShown = 0;
        bool onShown = false;
        float crestShownDb = 0.0f;
    };
    const Card& getCard (int station) const { return cards[static_cast<size_t> (station)]; }

    std::function<void (int)> onOpen;

    void resized() override;
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;

private:
    bool isOn (int station) const;
    int currentModel (int station) const;
    /** A card's number, title and status, above its model selector. */
    juce::Rectangle<int> headBounds (int station) const;
    void paintCard (juce::Graphics& g, const Card& card) const;

    HalvexAudioProcessor& processor;
    std::array<Card, numStations> cards;
    int openStation = 3;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AllSixView)
};
} // namespace hx::bench
