/*
 * Maps the parameter table onto a loaded plug-in instance and sets its parameters from
 * command-line text or preset records. bind builds the shared lookup, byTableIndex, from table
 * index to hosted parameter, and records whether the host is LV2. set, applyPreset and parameter
 * all read that lookup afterwards, so bind must succeed first. set checks the ID and the value
 * text through plainValue before anything reaches the plug-in. Every write ends in setPlain, which
 * turns a plain value into the normalised value the format expects.
 */
#include "HostedParameters.h"

#include "Console.h"
#include "parameters/PlainNumber.h"
#include "presets/PresetExpansion.h"

namespace hx::render
{
namespace
{
    /** IDs a mistyped one may have meant: those with the same suffix ("saturation_drive" suggests
        every "_drive") or the same beginning ("sat" suggests "sat_bypass", "sat_mix", ...). */
    juce::StringArray similarIds (const juce::String& id)
    {
        // Only the first six matches survive the truncation below, kept in table order.
        constexpr int maximumSuggestions = 6;
        // The suffix keeps its underscore, so "saturation_drive" gives "_drive"; an ID with no
        // underscore gives an empty suffix and is matched by its beginning alone.
        const auto suffix = id.fromFirstOccurrenceOf ("_", true, false);
        juce::StringArray similar;

        for (const auto& definition : parameterDefinitions())
            if ((suffix.isNotEmpty() && definition.id.endsWith (suffix)) || definition.id.startsWith (id))
                similar.add (definition.id);

        similar.removeRange (maximumSuggestions, similar.size());
        return similar;
    }

    /** The plain value of "VALUE" for a parameter (a choice's index, a switch's 0 or 1), or nothing
        with an error when it is not one the parameter takes. */
    std::optional<float> plainValue (const ParameterDefinition& definition,
                                     const juce::String& valueText,
                                     juce::String& error)
    {
        double value = 0.0;

        if (definition.kind == ParameterKind::choice)
        {
            // Choice text matches regardless of case; the numeric index path below is tried only
            // when no name matches.
            const auto byName = definition.choices.indexOf (valueText.trim(), true);
            if (byName >= 0)
                return static_cast<float> (byName);

            // For a parameter with four choices this accepts 0, 1, 2 or 3; "2.5", "-1" and "4" all
            // reach the error.
            if (! parsePlainNumber (valueText, value) || value != std::floor (value) || value < 0.0 ||
                value >= definition.choices.size())
            {
                error = definition.id + " takes a choice index from 0 to " +
                        juce::String (definition.choices.size() - 1) +
                        " or one of: " + definition.choices.joinIntoString (", ") + " (not '" + valueText + "')";
                return std::nullopt;
            }
            return static_cast<float> (value);
        }

        if (definition.kind == ParameterKind::boolean)
        {
            // Matching happens after trimming and lower-casing, so "ON" and " True " both count.
            const auto lower = valueText.trim().toLowerCase();
            if (lower == "1" || lower == "on" || lower == "true")
                return 1.0f;
            if (lower == "0" || lower == "off" || lower == "false")
                return 0.0f;
            error = definition.id + " is a switch: use 0 or 1 (not '" + valueText + "')";
            return std::nullopt;
        }

        if (! parsePlainNumber (valueText, value))
        {
            error = definition.id + " takes a number, not '" + valueText + "'";
            return std::nullopt;
        }

        // Both bounds are inclusive and are checked on the double before it narrows to float.
        if (value < definition.range.start || value > definition.range.end)
        {
            error = "value " + valueText.trim() + " is out of range for " + definition.id + " (" +
                    juce::String (definition.range.start) + " to " + juce::String (definition.range.end) +
                    (definition.unit.isNotEmpty() ? " " + definition.unit : "") + ")";
            return std::nullopt;
        }
        return static_cast<float> (value);
    }
} // namespace

std::optional<HostedParameters> HostedParameters::bind (juce::AudioPluginInstance& instance, juce::String& error)
{
    constexpr const char* lv2UriPrefix = "urn:halvex:saturation:";
    const auto& definitions = parameterDefinitions();
    const auto& hosted = instance.getParameters();

    HostedParameters bound;
    // Slots stay null until a hosted parameter claims one; the name check below catches any left
    // empty.
    bound.byTableIndex.assign (definitions.size(), nullptr);

    bound.isLv2 = instance.getPluginDescription().pluginFormatName == "LV2";
    for (int i = 0; i < hosted.size(); ++i)
    {
        // A VST3 host lists the parameters in the plug-in's own order, so position i is table
        // index i.
        auto tableIndex = i;
        if (bound.isLv2)
        {
            const auto id = instance.getHostedParameter (i)->getParameterID();
            if (! id.contains (lv2UriPrefix))
                continue; // a port of the host's own, such as "enabled"
            // The text after the prefix is the table ID; parameterIndex gives a negative index for
            // an ID the table lacks, which the range check below rejects.
            tableIndex = parameterIndex (id.fromFirstOccurrenceOf (lv2UriPrefix, false, false));
        }

        // For VST3 this also rejects a plug-in with more parameters than the table has entries.
        if (tableIndex < 0 || tableIndex >= static_cast<int> (definitions.size()))
        {
            error = "the plug-in has a parameter this tool does not know ('" + hosted[i]->getName (256) +
                    "'; a different version?)";
            return std::nullopt;
        }
        // Should two hosted parameters yield the same index, the later one replaces the earlier.
        bound.byTableIndex[static_cast<size_t> (tableIndex)] = hosted[i];
    }

    for (size_t i = 0; i < definitions.size(); ++i)
    {
        const auto* parameter = bound.byTableIndex[i];
        // An unfilled slot compares as "nothing", so a table entry the plug-in lacks fails like a
        // renamed one.
        const auto name = parameter != nullptr ? parameter->getName (256) : juce::String ("nothing");
        if (name != definitions[i].name)
        {
            error = "parameter " + juce::String (i) + " (" + definitions[i].id + ") is '" + name +
                    "' in the plug-in but '" + definitions[i].name + "' in this tool (a different version?)";
            return std::nullopt;
        }
    }
    return bound;
}

juce::AudioProcessorParameter* HostedParameters::parameter (int index) const
{
    return byTableIndex[static_cast<size_t> (index)];
}

bool HostedParameters::set (const juce::String& assignment, juce::String& error)
{
    if (! assignment.contains ("="))
    {
        error = "--set takes ID=VALUE, not '" + assignment + "'";
        return false;
    }

    // Only the first "=" splits, so the value may itself contain "="; the ID is trimmed here,
    // while plainValue trims the value itself.
    const auto id = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto valueText = assignment.fromFirstOccurrenceOf ("=", false, false);
    const auto index = parameterIndex (id);

    if (index < 0)
    {
        const auto similar = similarIds (id);
        error = "unknown parameter ID '" + id + "'" +
                (similar.isEmpty() ? juce::String() : " (did you mean " + similar.joinIntoString (", ") + "?)");
        return false;
    }

    const auto& definition = parameterDefinitions()[static_cast<size_t> (index)];
    // plainValue fills error on failure, so nothing is added to it here.
    const auto plain = plainValue (definition, valueText, error);
    if (! plain)
        return false;

    // Kept so that old projects load; the parameter no longer reaches the sound.
    if (definition.name.endsWith ("(retired)"))
        warn (definition.id + " is retired and changes nothing (the limiter's ceiling, lim_ceiling, caps the output)");

    // A retired parameter still receives the value; the warning does not stop the write.
    setPlain (index, *plain);
    return true;
}

void HostedParameters::applyPreset (const std::vector<presets::Setting>& settings)
{
    const auto& definitions = parameterDefinitions();
    // Defaults go in first so that parameters the preset omits do not keep values left by --state
    // or an earlier preset.
    for (size_t i = 0; i < definitions.size(); ++i)
        if (! presets::isExcludedFromPresets (definitions[i].id))
            setPlain (static_cast<int> (i), definitions[i].defaultValue);

    for (const auto& setting : settings)
    {
        const auto index = parameterIndex (setting.id);
        // Unknown and excluded IDs are skipped without an error; a setting repeated in the list
        // ends at its last value.
        if (index >= 0 && ! presets::isExcludedFromPresets (setting.id))
        {
            const auto& range = definitions[static_cast<size_t> (index)].range;
            // Unlike set, which refuses an out-of-range value, a preset's value is clamped into
            // the range.
            setPlain (index, juce::jlimit (range.start, range.end, setting.value));
        }
    }
}

void HostedParameters::setPlain (int index, float plain)
{
    // index must be a table index whose slot bind filled, since the hosted pointer is used without
    // a check.
    const auto& definition = parameterDefinitions()[static_cast<size_t> (index)];
    auto* hosted = parameter (index);
    // For a range of -24 to 24, plain 12 goes to an LV2 host as (12 + 24) / 48 = 0.75.
    if (isLv2)
    {
        // An LV2 host's normalised value is linear over the plain range the bundle declares.
        hosted->setValueNotifyingHost (juce::jmap (plain, definition.range.start, definition.range.end, 0.0f, 1.0f));
    }
    else
    {
        // A VST3 parameter's normalised value is the plug-in's own, skew included: the table's range.
        hosted->setValueNotifyingHost (definition.range.convertTo0to1 (plain));
    }
}
} // namespace hx::render
