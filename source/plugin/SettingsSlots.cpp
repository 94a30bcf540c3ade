/*
 * Keeps two full settings, A and B, of which one is live and plays through the parameters
 * themselves. captureLive reads every preset-settable parameter in plain units plus the preset
 * manager's identity, and load hands a slot back to the preset manager. select and copy route
 * through these two, so the live slot's stored entry is only current right after a capture. Only
 * the slot that is not live is written out by stateOfSlots and rebuilt by readState.
 */
#include "SettingsSlots.h"

#include "parameters/PlainNumber.h"

namespace hx
{
namespace
{
    // These names are the tags and keys of the saved state; readState looks up the same names, so
    // renaming one leaves states written before unreadable.
    const juce::Identifier slotType { "SLOT" }, settingType { "PARAM" };
    const juce::Identifier liveProperty { "live" }, idProperty { "id" }, valueProperty { "value" };
    const juce::Identifier nameProperty { "name" }, noteProperty { "note" }, categoryProperty { "category" },
        designProperty { "designPeak" };
} // namespace

const juce::Identifier SettingsSlots::stateType { "ABSLOTS" };

SettingsSlots::SettingsSlots (juce::AudioProcessorValueTreeState& parameterState, presets::Manager& presetManager) :
    apvts (parameterState), manager (presetManager)
{
}

SettingsSlots::Slot SettingsSlots::captureLive() const
{
    Slot slot;
    slot.isFilled = true;
    // Values are stored in plain units via convertFrom0to1, not normalised, and parameters
    // excluded from presets are skipped.
    for (auto* parameter : apvts.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (! presets::isExcludedFromPresets (ranged->getParameterID()))
                slot.settings.push_back ({ ranged->getParameterID(), ranged->convertFrom0to1 (ranged->getValue()) });
    slot.name = manager.currentName();
    slot.note = manager.currentNote();
    slot.category = manager.currentCategory();
    slot.designPeakDb = manager.designPeakDb();
    return slot;
}

void SettingsSlots::load (const Slot& slot)
{
    manager.apply (slot.settings);
    manager.stampState (slot.name, slot.category, slot.designPeakDb, slot.note);
}

void SettingsSlots::select (int slot)
{
    // An out-of-range index or the slot already live does nothing.
    if (slot == live || (slot != slotA && slot != slotB))
        return;

    // The capture must come before live changes, so the slot being left keeps exactly what was
    // playing.
    slots[static_cast<size_t> (live)] = captureLive();
    live = slot;
    // A slot never filled starts as a copy of the one just left, which is what plays: nothing changes.
    auto& selected = slots[static_cast<size_t> (slot)];
    if (selected.isFilled)
        load (selected);
}

void SettingsSlots::copy (int from, int to)
{
    if (from == to || std::min (from, to) < slotA || std::max (from, to) > slotB)
        return;

    // The live slot's stored entry is stale while it plays, so a live source is captured fresh.
    const auto source = from == live ? captureLive() : slots[static_cast<size_t> (from)];
    if (to == live)
    {
        // An unfilled source loads nothing: copying a never-filled slot into the live one leaves
        // the sound as it is.
        if (source.isFilled)
            load (source);
    }
    else
        slots[static_cast<size_t> (to)] = source;
}

juce::ValueTree SettingsSlots::stateOfSlots() const
{
    juce::ValueTree state { stateType };
    state.setProperty (liveProperty, live, nullptr);
    // With two slots, 1 - live is the other one: live 0 gives 1.
    const auto& other = slots[static_cast<size_t> (1 - live)];
    if (! other.isFilled)
        return state;

    juce::ValueTree slot { slotType };
    slot.setProperty (nameProperty, other.name, nullptr);
    slot.setProperty (noteProperty, other.note, nullptr);
    slot.setProperty (categoryProperty, static_cast<int> (other.category), nullptr);
    slot.setProperty (designProperty, other.designPeakDb, nullptr);
    for (const auto& setting : other.settings)
        // Nine significant digits bring every float back exactly.
        slot.appendChild (juce::ValueTree { settingType,
                                            { { idProperty, setting.id },
                                              { valueProperty,
                                                juce::String::toDecimalStringWithSignificantFigures (setting.value, 9) } } },
                          nullptr);
    state.appendChild (slot, nullptr);
    return state;
}

void SettingsSlots::readState (const juce::ValueTree& slotsState)
{
    slots = {};
    // Any stored value other than slotB, say 7 or a missing property, makes A live.
    live = static_cast<int> (slotsState.getProperty (liveProperty, slotA)) == slotB ? slotB : slotA;

    const auto slot = slotsState.getChildWithName (slotType);
    if (! slot.isValid())
        return;

    auto& other = slots[static_cast<size_t> (1 - live)];
    other.isFilled = true;
    other.name = slot.getProperty (nameProperty).toString();
    other.note = slot.getProperty (noteProperty).toString();
    // Out-of-range categories are clamped between Kick and User rather than dropped.
    const auto category = static_cast<int> (slot.getProperty (categoryProperty, static_cast<int> (presets::Category::User)));
    other.category = static_cast<presets::Category> (
        std::clamp (category, static_cast<int> (presets::Category::Kick), static_cast<int> (presets::Category::User)));
    // An unparseable design peak leaves the slot's -10 dB default; a parsed one is clamped to
    // [-40, 0].
    double designPeakDb = -10.0;
    if (parsePlainNumber (slot.getProperty (designProperty).toString(), designPeakDb))
        other.designPeakDb = static_cast<float> (std::clamp (designPeakDb, -40.0, 0.0));
    for (const auto& setting : slot)
    {
        // A value finite as a double can still overflow a float, e.g. 1e40, so the check is made
        // after the float cast.
        double value = 0.0;
        const auto id = setting.getProperty (idProperty).toString();
        // Bad values from a damaged state are skipped, as a preset file's are.
        if (id.isNotEmpty() && parsePlainNumber (setting.getProperty (valueProperty).toString(), value) &&
            std::isfinite (static_cast<float> (value)))
            other.settings.push_back ({ id, static_cast<float> (value) });
    }
}
} // namespace hx
