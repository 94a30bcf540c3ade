#include "PresetManager.h"

#include "PresetExpansion.h"
#include "PresetFile.h"
#include "PresetTable.h"

#include <cmath>
#include <map>

namespace hx::presets
{
namespace
{
    constexpr float defaultDesignPeakDb = -10.0f;
    constexpr float lowestDesignPeakDb = -40.0f;
    constexpr float highestDesignPeakDb = 0.0f;
    constexpr float quietestUsableSourceDb = -80.0f;
    constexpr float inputTrimRangeDb = 24.0f; // "in_gain" spans -24..+24 dB
    constexpr float snapshotTolerance = 0.000001f;
    // File names stay well inside the 255 bytes Linux allows, whatever the script of the name.
    constexpr size_t maximumFileNameBytes = 200;
    const juce::Identifier identityType { "PRESET_IDENTITY" }, referenceProperty { "reference" };

    juce::String fileNameFor (const juce::String& presetName)
    {
        auto legal = juce::File::createLegalFileName (presetName).trim();
        while (legal.getNumBytesAsUTF8() > maximumFileNameBytes)
            legal = legal.dropLastCharacters (1);
        // A name made only of characters no file name may hold still needs a file.
        return (legal.isEmpty() ? juce::String ("Untitled") : legal) + presetFileExtension;
    }
} // namespace

const juce::Identifier Manager::kName { "presetName" };
const juce::Identifier Manager::kCategory { "presetCategory" };
const juce::Identifier Manager::kNote { "presetNote" };
const juce::Identifier Manager::kDesign { "designPeakDb" };

Manager::Manager (juce::AudioProcessorValueTreeState& parameterState) : apvts (parameterState) {}

juce::File Manager::userFolder()
{
    return userPresetFolder();
}

juce::File Manager::userFileFor (const juce::String& name)
{
    return userFolder().getChildFile (fileNameFor (name.trim()));
}

std::vector<Manager::Entry> Manager::list() const
{
    std::vector<Entry> entries;
    const auto& presets = factory();
    for (size_t index = 0; index < presets.size(); ++index)
    {
        const auto& preset = presets[index];
        entries.push_back (
            { preset.name, preset.category, preset.designPeakDb, preset.note, static_cast<int> (index), {} });
    }

    for (const auto& file : userPresetFiles())
        entries.push_back ({ file.getFileNameWithoutExtension(), Category::User, defaultDesignPeakDb, {}, -1, file });
    return entries;
}

void Manager::load (const Entry& entry)
{
    if (entry.factoryIndex >= 0)
        loadFactory (entry.factoryIndex);
    else if (entry.file.existsAsFile())
        applyUserFile (entry.file);
}

void Manager::loadFactory (int index)
{
    const auto& presets = factory();
    if (index < 0 || index >= static_cast<int> (presets.size()))
        return;

    const auto& preset = presets[static_cast<size_t> (index)];
    apply (settingsFor (preset));
    stampState (preset.name, preset.category, preset.designPeakDb, preset.note);
}

void Manager::applyUserFile (const juce::File& file)
{
    juce::String unreadable;
    const auto contents = readPresetFile (file, unreadable);
    if (! contents)
        return;

    // A file that names none of our parameters is not a preset of ours; loading it would only
    // reset the user's rack to defaults.
    const auto namesAParameter =
        std::any_of (contents->settings.begin(),
                     contents->settings.end(),
                     [this] (const Setting& setting)
                     { return ! isExcludedFromPresets (setting.id) && apvts.getParameter (setting.id) != nullptr; });
    if (! namesAParameter)
        return;

    apply (contents->settings);
    stampState (contents->name, Category::User, contents->designPeakDb, contents->note);
}

void Manager::changeAsOne (const std::function<void()>& change)
{
    // A sequence count, odd while parameters change. The framework stores parameter values with
    // release semantics and the audio thread loads them with acquire, so a reader that sees any
    // value stored after this count also sees the count.
    applySequence.fetch_add (1, std::memory_order_acq_rel);
    change();
    applySequence.fetch_add (1, std::memory_order_release);
}

void Manager::apply (const std::vector<Setting>& settings)
{
    // Every parameter a preset may set goes to the preset's value or else its default (a later
    // setting of the same ID wins). Only those that change are set, each as a gesture of its own,
    // so that a host's automation and undo, and the editor's history, see a load as the user's edit.
    std::vector<std::pair<juce::RangedAudioParameter*, float>> targets; // in host order
    std::map<juce::RangedAudioParameter*, size_t> targetIndex;
    for (auto* parameter : presetParameters())
    {
        targetIndex[parameter] = targets.size();
        targets.emplace_back (parameter, parameter->getDefaultValue());
    }
    for (const auto& setting : settings)
        if (const auto found = targetIndex.find (apvts.getParameter (setting.id)); found != targetIndex.end())
            targets[found->second].second = found->first->convertTo0to1 (setting.value);

    changeAsOne (
        [&]
        {
            for (const auto& [parameter, target] : targets)
            {
                if (parameter->getValue() == target)
                    continue;
                parameter->beginChangeGesture();
                parameter->setValueNotifyingHost (target);
                parameter->endChangeGesture();
            }
        });
    takeSnapshot();
}

unsigned Manager::beginParameterRead() const noexcept
{
    return applySequence.load (std::memory_order_acquire);
}

bool Manager::wasReadWhole (unsigned token) const noexcept
{
    // The parameter loads before this one were acquire loads: it cannot be read ahead of them.
    return (token & 1u) == 0 && applySequence.load (std::memory_order_acquire) == token;
}

void Manager::takeSnapshot()
{
    snapshot.clear();
    for (auto* parameter : presetParameters())
        snapshot.emplace_back (parameter, parameter->getValue());
}

void Manager::adoptLoadedState()
{
    snapshot.clear();
    const auto name = currentName();
    const auto& presets = factory();
    const auto preset = std::find_if (presets.begin(),
                                      presets.end(),
                                      [&name] (const Preset& candidate) { return name == candidate.name; });
    if (preset == presets.end())
        return;

    std::map<juce::String, float> presetValues;
    for (const auto& setting : settingsFor (*preset))
        presetValues[setting.id] = setting.value; // a later setting of the same ID wins

    for (auto* parameter : presetParameters())
    {
        const auto found = presetValues.find (parameter->getParameterID());
        snapshot.emplace_back (parameter,
                               found != presetValues.end() ? parameter->convertTo0to1 (found->second)
                                                           : parameter->getDefaultValue());
    }
}

bool Manager::modified() const
{
    return std::any_of (snapshot.begin(),
                        snapshot.end(),
                        [] (const auto& entry)
                        { return std::abs (entry.first->getValue() - entry.second) > snapshotTolerance; });
}

juce::ValueTree Manager::identity() const
{
    juce::ValueTree identity { identityType };
    for (const auto& property : { kName, kCategory, kNote, kDesign })
        identity.setProperty (property, apvts.state.getProperty (property), nullptr);
    juce::MemoryBlock reference;
    for (const auto& entry : snapshot)
        reference.append (&entry.second, sizeof (float));
    identity.setProperty (referenceProperty, std::move (reference), nullptr);
    return identity;
}

void Manager::restoreIdentity (const juce::ValueTree& identity)
{
    for (const auto& property : { kName, kCategory, kNote, kDesign })
        if (const auto& value = identity[property]; value.isVoid())
            apvts.state.removeProperty (property, nullptr);
        else
            apvts.state.setProperty (property, value, nullptr);

    snapshot.clear();
    const auto parameters = presetParameters();
    // An empty reference (a state restored under a name that is no factory preset's) stays empty.
    if (const auto* reference = identity[referenceProperty].getBinaryData();
        reference != nullptr && reference->getSize() == parameters.size() * sizeof (float))
    {
        const auto* values = static_cast<const float*> (reference->getData());
        for (size_t i = 0; i < parameters.size(); ++i)
            snapshot.emplace_back (parameters[i], values[i]);
    }
}

void Manager::step (int delta)
{
    const auto entries = list();
    if (entries.empty())
        return;

    const auto count = static_cast<int> (entries.size());
    const auto name = currentName();
    const auto current =
        std::find_if (entries.begin(), entries.end(), [&name] (const Entry& entry) { return entry.name == name; });
    // Without a current preset, next starts at the first entry and previous at the last.
    const auto position =
        current != entries.end() ? static_cast<int> (current - entries.begin()) : (delta > 0 ? -1 : 0);
    const auto target = ((position + delta) % count + count) % count;
    load (entries[static_cast<size_t> (target)]);
}

bool Manager::save (const juce::String& name, juce::String& error)
{
    const auto trimmed = name.trim();
    if (trimmed.isEmpty())
    {
        error = "The preset needs a name.";
        return false;
    }

    const auto folder = userFolder();
    if (const auto created = folder.createDirectory(); created.failed())
    {
        error = created.getErrorMessage();
        return false;
    }

    const auto target = userFileFor (trimmed);
    const auto document = presetDocument (trimmed, designPeakDb(), apvts.copyState());
    // Written beside the target and renamed over it only when complete: a failed save never costs
    // the user the preset they already had.
    if (! writePresetFile (*document, target))
    {
        error = "Could not write " + target.getFullPathName();
        return false;
    }

    stampState (trimmed, Category::User, designPeakDb(), currentNote());
    takeSnapshot();
    return true;
}

bool Manager::deleteUser (const juce::File& file, juce::String& error)
{
    if (! file.existsAsFile())
    {
        error = "That preset is already gone.";
        return false;
    }

    if (! isUserPresetFile (file) || ! (file.moveToTrash() || file.deleteFile()))
    {
        error = "Could not delete " + file.getFullPathName();
        return false;
    }
    return true;
}

void Manager::stampState (const juce::String& name, Category category, float designPeak, const juce::String& note)
{
    apvts.state.setProperty (kName, name, nullptr);
    apvts.state.setProperty (kCategory, categoryName (category), nullptr);
    apvts.state.setProperty (kNote, note, nullptr);
    apvts.state.setProperty (kDesign, static_cast<double> (designPeak), nullptr);
}

juce::String Manager::currentName() const
{
    return apvts.state.getProperty (kName, "").toString();
}

juce::String Manager::currentNote() const
{
    return apvts.state.getProperty (kNote, "").toString();
}

Category Manager::currentCategory() const
{
    const auto name = apvts.state.getProperty (kCategory, "").toString();
    for (const auto category : categories())
        if (categoryName (category) == name)
            return category;
    return Category::User;
}

float Manager::designPeakDb() const
{
    const auto value = static_cast<float> (apvts.state.getProperty (kDesign, defaultDesignPeakDb));
    return std::isfinite (value) ? value : defaultDesignPeakDb;
}

void Manager::setDesignPeakDb (float designPeak)
{
    if (std::isfinite (designPeak))
        apvts.state.setProperty (
            kDesign,
            static_cast<double> (juce::jlimit (lowestDesignPeakDb, highestDesignPeakDb, designPeak)),
            nullptr);
}

float Manager::matchTrimDb (float sourcePeakDb) const
{
    // NaN fails this comparison too: no usable level, no trim.
    if (! (sourcePeakDb >= quietestUsableSourceDb))
        return 0.0f;
    return juce::jlimit (-inputTrimRangeDb, inputTrimRangeDb, designPeakDb() - sourcePeakDb);
}

void Manager::applyMatch (float sourcePeakDb)
{
    if (! (sourcePeakDb >= quietestUsableSourceDb))
        return;

    if (auto* inputTrim = apvts.getParameter ("in_gain"))
    {
        inputTrim->beginChangeGesture();
        inputTrim->setValueNotifyingHost (inputTrim->convertTo0to1 (matchTrimDb (sourcePeakDb)));
        inputTrim->endChangeGesture();
    }
}

std::vector<juce::RangedAudioParameter*> Manager::presetParameters() const
{
    std::vector<juce::RangedAudioParameter*> parameters;
    for (auto* parameter : apvts.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (! isExcludedFromPresets (ranged->getParameterID()))
                parameters.push_back (ranged);
    return parameters;
}

bool Manager::isUserPresetFile (const juce::File& file) const
{
    // Only the manager's own files are ever deleted, whatever a caller hands in.
    return file.getParentDirectory() == userFolder() && file.hasFileExtension (presetFileExtension);
}
} // namespace hx::presets
