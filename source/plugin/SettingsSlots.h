#pragma once

#include "presets/PresetManager.h"

#include <array>

namespace hx
{
/** Two complete settings, A and B, to compare: every parameter a preset may set, with the preset's
    identity (name, category, note, design peak). One slot is live: its settings are the parameters
    themselves. Selecting the other keeps the live settings in their slot and loads the other one as
    a preset loads (one host gesture per changed parameter; input trim, volume, bypass, delta,
    latency class and oversampling stay), so switching is click-free exactly as a preset load is. A
    slot never filled is a copy of the other.

    The slot that is not live travels in the plug-in's state; a state without one (saved before A/B
    existed) loads into A with B equal to it. Message thread only. */
class SettingsSlots
{
public:
    static constexpr int slotA = 0, slotB = 1;

    SettingsSlots (juce::AudioProcessorValueTreeState& parameterState, presets::Manager& presetManager);

    int liveSlot() const noexcept { return live; }

    /** Makes the slot live; nothing when it already is. */
    void select (int slot);

    /** Copies one slot's settings into the other ("A→B", "B→A"); into the live slot, they load. */
    void copy (int from, int to);

    /** The slot that is not live, as a child of the plug-in's state; read back by readState. */
    juce::ValueTree stateOfSlots() const;
    /** Takes the slots from a state's child made by stateOfSlots, or, with none, makes A live and B
        equal to it. */
    void readState (const juce::ValueTree& slotsState);

    static const juce::Identifier stateType;

private:
    struct Slot
    {
        bool isFilled = false;
        std::vector<presets::Setting> settings;
        juce::String name, note;
        presets::Category category = presets::Category::User;
        float designPeakDb = -10.0f;
    };

    Slot captureLive() const;
    void load (const Slot& slot);

    juce::AudioProcessorValueTreeState& apvts;
    presets::Manager& manager;
    std::array<Slot, 2> slots;
    int live = slotA;
};
} // namespace hx
