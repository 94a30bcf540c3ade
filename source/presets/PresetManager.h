#pragma once

#include "PresetExpansion.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <utility>
#include <vector>

namespace hx::presets
{
/** Loads, steps, saves and deletes presets on the processor's parameters, and remembers the current
    preset by stamping its identity into the state tree, so the identity travels with the host's
    project. Message thread only: every change goes through the host-notifying parameter setters,
    and the audio thread sees the values at its next block.

    Loading resets every preset-controlled parameter to its default before setting the preset's
    values, so a preset always defines the whole rack. A reference snapshot taken after each load or
    save tells whether the user has changed anything since. */
class Manager
{
public:
    /** One row of the preset list: a factory preset (factoryIndex >= 0) or a user file. */
    struct Entry
    {
        juce::String name;
        Category category = Category::User;
        float designPeakDb = -10.0f;
        juce::String note;
        int factoryIndex = -1;
        juce::File file;
    };

    // State properties holding the current preset's identity.
    static const juce::Identifier kName, kCategory, kNote, kDesign;

    explicit Manager (juce::AudioProcessorValueTreeState& parameterState);

    /** The user's folder: Documents/Halvex Saturation/Presets (created on the first save). */
    static juce::File userFolder();

    /** The file that saving under this name writes (whether it exists or not). */
    static juce::File userFileFor (const juce::String& name);

    /** Every factory preset in table order, then the user folder's ".hxpreset" files by name. */
    std::vector<Entry> list() const;

    void load (const Entry& entry);
    void loadFactory (int index);
    void applyUserFile (const juce::File& file);
    void apply (const std::vector<Setting>& settings);
    /** Runs `change`, which sets parameters on the message thread, as one change of the whole
        setting: the audio thread takes none of it until all of it (see beginParameterRead). */
    void changeAsOne (const std::function<void()>& change);
    void takeSnapshot();

    /** After the host restored a state: a factory preset's name brings back the snapshot that
        preset would leave, so modified() tells whether the restored rack differs from it; any
        other state reads as unmodified until the next load or save. */
    void adoptLoadedState();

    bool modified() const;

    /** The current preset as the preset bar shows it: its identity in the state and the reference
        that modified() compares with. For the editor's history, which puts it back on undo. */
    juce::ValueTree identity() const;
    void restoreIdentity (const juce::ValueTree& identity);

    /** Loads the previous (-1) or next (+1) entry of list(), wrapping at both ends. */
    void step (int delta);

    bool save (const juce::String& name, juce::String& error);
    bool deleteUser (const juce::File& file, juce::String& error);

    void stampState (const juce::String& name, Category category, float designPeakDb, const juce::String& note);

    juce::String currentName() const;
    juce::String currentNote() const;
    Category currentCategory() const;
    float designPeakDb() const;
    void setDesignPeakDb (float designPeakDb);

    /** For the audio thread, around its reading of the parameters: a token to take before, and
        afterwards whether everything read since belongs to one whole state, with no apply running
        or started in between. A block that overlapped an apply keeps its previous settings, so no
        block plays a preset half applied. Lock-free (a sequence count). */
    unsigned beginParameterRead() const noexcept;
    bool wasReadWhole (unsigned token) const noexcept;

    /** The input trim that brings the source's peak to the preset's design peak (clamped to the
        input trim's range); 0 without a usable source level. */
    float matchTrimDb (float sourcePeakDb) const;
    void applyMatch (float sourcePeakDb);

private:
    juce::AudioProcessorValueTreeState& apvts;
    std::vector<std::pair<juce::RangedAudioParameter*, float>> snapshot;
    /** Odd while apply changes parameters one by one. */
    std::atomic<unsigned> applySequence { 0 };

    std::vector<juce::RangedAudioParameter*> presetParameters() const;
    bool isUserPresetFile (const juce::File& file) const;

    JUCE_DECLARE_NON_COPYABLE (Manager)
};
} // namespace hx::presets
