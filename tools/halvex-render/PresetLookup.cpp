#include "PresetLookup.h"

#include "parameters/ParameterDefinitions.h"
#include "presets/PresetExpansion.h"
#include "presets/PresetFile.h"
#include "presets/PresetTable.h"

#include <string>

namespace hx::render
{
namespace
{
    // Preset names are short; a name much longer than any cannot be a near miss of one.
    constexpr int longestSuggestedLength = 200;

    /** Edits that turn one lower-cased name into the other; characters are compared as code points,
        indexed directly (a juce::String indexes UTF-8 from its start on every access). */
    int editDistance (const std::u32string& a, const std::u32string& b)
    {
        std::vector<int> row (b.size() + 1);
        for (size_t j = 0; j < row.size(); ++j)
            row[j] = static_cast<int> (j);
        for (size_t i = 1; i <= a.size(); ++i)
        {
            auto diagonal = row[0];
            row[0] = static_cast<int> (i);
            for (size_t j = 1; j <= b.size(); ++j)
            {
                const auto above = row[j];
                const auto substitution = diagonal + (a[i - 1] == b[j - 1] ? 0 : 1);
                row[j] = std::min ({ above + 1, row[j - 1] + 1, substitution });
                diagonal = above;
            }
        }
        return row.back();
    }

    std::u32string codePoints (const juce::String& text)
    {
        std::u32string points;
        for (auto character : text)
            points.push_back (static_cast<char32_t> (character));
        return points;
    }

    /** Names that contain what was typed, then those a few edits away, nearest first. */
    juce::StringArray nearNames (const juce::String& typed, const std::vector<FoundPreset>& candidates)
    {
        constexpr int maximumSuggestions = 5;
        const auto wanted = typed.toLowerCase().trim();
        if (wanted.length() > longestSuggestedLength)
            return {};

        const auto wantedPoints = codePoints (wanted);
        const auto allowedEdits = std::max (2, wanted.length() / 3);
        std::vector<std::pair<int, juce::String>> ranked;
        for (const auto& candidate : candidates)
        {
            const auto name = candidate.name.toLowerCase();
            // No fewer edits than the lengths differ by: most names need no distance at all.
            if (wanted.isNotEmpty() && name.contains (wanted))
                ranked.emplace_back (0, candidate.name);
            else if (std::abs (name.length() - wanted.length()) <= allowedEdits)
                if (const auto distance = editDistance (wantedPoints, codePoints (name)); distance <= allowedEdits)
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

    /** The plug-in's preset manager applies a file only when it names one of the parameters a
        preset may set; anything else would only reset the rack to its defaults. */
    bool namesAPresetParameter (const std::vector<presets::Setting>& settings)
    {
        return std::any_of (settings.begin(),
                            settings.end(),
                            [] (const presets::Setting& setting)
                            { return parameterIndex (setting.id) >= 0 && ! presets::isExcludedFromPresets (setting.id); });
    }

    FoundPreset userPreset (const juce::File& file)
    {
        FoundPreset found { file.getFileNameWithoutExtension(), "User", -10.0f, file, {}, {} };
        const auto contents = presets::readPresetFile (file, found.unusableReason);
        if (! contents)
            return found;

        found.designPeakDb = contents->designPeakDb;
        found.settings = contents->settings;
        if (! namesAPresetParameter (found.settings))
            found.unusableReason = "it names none of the plug-in's parameters, so it would change nothing";
        return found;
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
                           presets::settingsFor (preset),
                           {} });

    for (const auto& file : presets::userPresetFiles())
        found.push_back (userPreset (file));
    return found;
}

std::optional<FoundPreset> findPreset (const juce::String& name, juce::String& error)
{
    const auto candidates = allPresets();
    for (const auto exact : { true, false })
        for (const auto& candidate : candidates)
            if (exact ? candidate.name == name : candidate.name.equalsIgnoreCase (name))
            {
                if (candidate.unusableReason.isEmpty())
                    return candidate;
                error = "the preset file '" + candidate.file.getFullPathName() +
                        "' cannot be used: " + candidate.unusableReason;
                return std::nullopt;
            }

    const auto near = nearNames (name, candidates);
    error = "no preset named '" + name + "'" +
            (near.isEmpty() ? juce::String (" (the 'presets' command lists them all)")
                            : " (nearest: " + near.joinIntoString (", ") + ")");
    return std::nullopt;
}
} // namespace hx::render
