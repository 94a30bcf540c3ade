#include "PresetLookup.h"

#include "presets/PresetExpansion.h"
#include "presets/PresetFile.h"
#include "presets/PresetTable.h"

namespace hx::render
{
namespace
{
    /** Edits that turn one lower-cased name into the other. */
    int editDistance (const juce::String& a, const juce::String& b)
    {
        std::vector<int> row (static_cast<size_t> (b.length()) + 1);
        for (size_t j = 0; j < row.size(); ++j)
            row[j] = static_cast<int> (j);
        for (int i = 1; i <= a.length(); ++i)
        {
            auto diagonal = row[0];
            row[0] = i;
            for (int j = 1; j <= b.length(); ++j)
            {
                const auto above = row[static_cast<size_t> (j)];
                const auto substitution = diagonal + (a[i - 1] == b[j - 1] ? 0 : 1);
                row[static_cast<size_t> (j)] =
                    std::min ({ above + 1, row[static_cast<size_t> (j - 1)] + 1, substitution });
                diagonal = above;
            }
        }
        return row.back();
    }

    /** Names that contain what was typed, then those a few edits away, nearest first. */
    juce::StringArray nearNames (const juce::String& typed, const std::vector<FoundPreset>& candidates)
    {
        constexpr int maximumSuggestions = 5;
        const auto wanted = typed.toLowerCase().trim();
        std::vector<std::pair<int, juce::String>> ranked;
        for (const auto& candidate : candidates)
        {
            const auto name = candidate.name.toLowerCase();
            const auto distance = wanted.isNotEmpty() && name.contains (wanted) ? 0 : editDistance (wanted, name);
            if (distance <= std::max (2, wanted.length() / 3))
                ranked.emplace_back (distance, candidate.name);
        }
        std::stable_sort (ranked.begin(),
                          ranked.end(),
                          [] (const auto& a, const auto& b) { return a.first < b.first; });

        juce::StringArray names;
        for (const auto& [distance, name] : ranked)
            if (names.size() < maximumSuggestions)
                names.add ("'" + name + "'");
        return names;
    }
} // namespace

std::vector<FoundPreset> allPresets()
{
    std::vector<FoundPreset> found;
    for (const auto& preset : presets::factory())
        found.push_back ({ preset.name,
                           presets::categoryName (preset.category),
                           preset.designPeakDb,
                           {},
                           presets::settingsFor (preset) });

    for (const auto& file : presets::userPresetFiles())
        if (const auto contents = presets::readPresetFile (file))
            found.push_back (
                { file.getFileNameWithoutExtension(), "User", contents->designPeakDb, file, contents->settings });
    return found;
}

std::optional<FoundPreset> findPreset (const juce::String& name, juce::String& error)
{
    const auto candidates = allPresets();
    for (const auto exact : { true, false })
        for (const auto& candidate : candidates)
            if (exact ? candidate.name == name : candidate.name.equalsIgnoreCase (name))
                return candidate;

    const auto near = nearNames (name, candidates);
    error = "no preset named '" + name + "'" +
            (near.isEmpty() ? juce::String (" (the 'presets' command lists them all)")
                            : " (nearest: " + near.joinIntoString (", ") + ")");
    return std::nullopt;
}
} // namespace hx::render
