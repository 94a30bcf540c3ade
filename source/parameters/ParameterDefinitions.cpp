/*
 * Builds the table of every host parameter once, in host order: six stations of 49 definitions
 * each (294 in all), then nine globals, the six emphasis-scope choices, the input trim and 13
 * spares, for 323 in all. Small factories fill one ParameterDefinition per kind, and float ranges
 * get a default step from withDefaultStep. Per-station values come from two constant tables. This
 * order fixes host indices through parameterIndex and need not match ParamCache's slot order,
 * which binds by ID. The choice lists are shared, so each stored index maps to the same text
 * everywhere.
 */
#include "ParameterDefinitions.h"

#include <cmath>

namespace hx
{
namespace
{
    // Each skew puts the middle of the control's travel at the geometric mean of the range's ends:
    // skew = ln 0.5 / ln ((sqrt (start * end) - start) / (end - start)).
    constexpr float ratioSkew = 0.40781304f;       // mid 4.47:1
    // Worked for ratioSkew over 1..20: sqrt 20 = 4.472, (4.472 − 1) / 19 = 0.1827, and ln 0.5 / ln
    // 0.1827 = 0.4078. For attack over 0.02..200 the geometric mean is 2 ms.
    constexpr float attackSkew = 0.15019049f;      // mid 2 ms
    constexpr float releaseSkew = 0.21403484f;     // mid 122.5 ms
    constexpr float rmsWindowSkew = 0.19889385f;   // mid 31.6 ms
    constexpr float eqFrequencySkew = 0.19889383f; // mid 632.5 Hz
    constexpr float eqQSkew = 0.2550697f;          // mid 1.414
    constexpr float musicalQSkew = 0.3480996f;     // mid 3.162

    /** Station defaults that differ from station to station. */
    struct StationDefaults
    {
        bool bypass;
        float threshDb, ratio, attackMs, releaseMs, kneeDb, blend, rmsWindowMs;
        // Index into the station's modelChoices list; for example, 1 is "Smooth Bus" for slow and
        // "Hard" for clip.
        int model;
    };

    // Rows follow station index, as in moduleDescs; only sat and lim start un-bypassed.
    constexpr StationDefaults stationDefaults[numStations] {
        { true, -20.0f, 4.0f, 0.3f, 50.0f, 6.0f, 0.15f, 10.0f, 0 },    // fast: "Clean VCA"
        { true, -24.0f, 1.8f, 40.0f, 500.0f, 12.0f, 0.75f, 30.0f, 1 }, // slow: "Smooth Bus"
        { true, -18.0f, 2.0f, 60.0f, 400.0f, 9.0f, 1.0f, 250.0f, 0 },  // up: "Lift"
        { false, -20.0f, 4.0f, 1.0f, 100.0f, 6.0f, 0.0f, 10.0f, 0 },   // sat: "Silk"
        { false, -20.0f, 4.0f, 1.0f, 100.0f, 6.0f, 0.0f, 10.0f, 0 },   // lim: "Clean"
        { true, -20.0f, 4.0f, 1.0f, 100.0f, 6.0f, 0.0f, 10.0f, 1 },    // clip: "Hard"
    };

    struct BandDefaults
    {
        int type;
        float freqHz, gainDb;
    };

    // Only the first band starts as a Bell (type 1) cutting 6 dB at 1 kHz; the other three start
    // Off at their own frequencies.
    constexpr BandDefaults bandDefaults[numEqBands] {
        { 1, 1000.0f, -6.0f }, // "Bell"
        { 0, 120.0f, 0.0f },
        { 0, 3000.0f, 0.0f },
        { 0, 8000.0f, 0.0f },
    };

    // A plain float with an explicit interval and skew; an interval of 0 asks withDefaultStep for
    // a step.
    ParameterDefinition floatDefinition (const juce::String& id,
                                         const juce::String& name,
                                         float start,
                                         float end,
                                         float interval,
                                         float skew,
                                         float defaultValue,
                                         const juce::String& unit = {})
    {
        ParameterDefinition definition;
        definition.id = id;
        definition.name = name;
        definition.kind = ParameterKind::floating;
        definition.range = withDefaultStep ({ start, end, interval, skew });
        definition.defaultValue = defaultValue;
        definition.unit = unit;
        return definition;
    }

    // Skew 1 keeps the control linear. Interval 0 lets the default step apply: 0.1 for the 0..100
    // mix, 0.01 for the 0..1 blend.
    ParameterDefinition linearDefinition (const juce::String& id,
                                          const juce::String& name,
                                          float start,
                                          float end,
                                          float defaultValue,
                                          const juce::String& unit = {})
    {
        return floatDefinition (id, name, start, end, 0.0f, 1.0f, defaultValue, unit);
    }

    ParameterDefinition boolDefinition (const juce::String& id, const juce::String& name, bool defaultValue)
    {
        ParameterDefinition definition;
        definition.id = id;
        definition.name = name;
        definition.kind = ParameterKind::boolean;
        // Two values one step apart; the default is stored as 0 or 1.
        definition.range = { 0.0f, 1.0f, 1.0f };
        definition.defaultValue = defaultValue ? 1.0f : 0.0f;
        return definition;
    }

    ParameterDefinition choiceDefinition (const juce::String& id,
                                          const juce::String& name,
                                          const juce::StringArray& choices,
                                          int defaultIndex)
    {
        ParameterDefinition definition;
        definition.id = id;
        definition.name = name;
        definition.kind = ParameterKind::choice;
        // The range is 0..n−1 in whole steps, so the sat model's nine choices span 0..8 and the
        // stored value is the index.
        definition.range = { 0.0f, static_cast<float> (choices.size() - 1), 1.0f };
        definition.defaultValue = static_cast<float> (defaultIndex);
        definition.choices = choices;
        return definition;
    }

    void addBand (std::vector<ParameterDefinition>& definitions, const ModuleDesc& desc, int band)
    {
        // IDs are zero-based ("sat_eq0_on") and names one-based ("Saturation EQ1 On").
        const auto id = juce::String (desc.prefix) + "_eq" + juce::String (band);
        const auto name = juce::String (desc.name) + " EQ" + juce::String (band + 1) + " ";
        // band comes from addStation's 0..numEqBands−1 loop and indexes bandDefaults directly.
        const auto& defaults = bandDefaults[band];

        definitions.push_back (boolDefinition (id + "_on", name + "On", true));
        definitions.push_back (choiceDefinition (id + "_type", name + "Type", eqBandTypeChoices(), defaults.type));
        definitions.push_back (
            floatDefinition (id + "_f", name + "Freq", 20.0f, 20000.0f, 0.0f, eqFrequencySkew, defaults.freqHz, "Hz"));
        definitions.push_back (linearDefinition (id + "_g", name + "Gain", -30.0f, 30.0f, defaults.gainDb, "dB"));
        definitions.push_back (floatDefinition (id + "_q", name + "Q", 0.1f, 20.0f, 0.0f, eqQSkew, 0.707f));
    }

    // Appends one station's 49 definitions in host order: 22 station controls, 4 bands of 5, the
    // musical bank's 5, then mirror and route. The station's emphasis scope is added later, with
    // the globals, so it sits outside this block.
    void addStation (std::vector<ParameterDefinition>& definitions, int station)
    {
        const auto& desc = moduleDescs()[static_cast<size_t> (station)];
        const auto& defaults = stationDefaults[station];
        const auto id = [&] (const char* suffix) { return juce::String (desc.prefix) + suffix; };
        const auto name = [&] (const char* suffix) { return juce::String (desc.name) + suffix; };

        definitions.push_back (boolDefinition (id ("_bypass"), name (" Bypass"), defaults.bypass));
        definitions.push_back (linearDefinition (id ("_mix"), name (" Mix"), 0.0f, 100.0f, 100.0f, "%"));
        // Positions spread evenly: station k defaults to k/5, so fast gets 0, sat 0.6 and clip
        // 1.0.
        definitions.push_back (
            linearDefinition (id ("_pos"), name (" Position"), 0.0f, 1.0f, static_cast<float> (station) / 5.0f));
        definitions.push_back (
            linearDefinition (id ("_thresh"), name (" Threshold"), -60.0f, 0.0f, defaults.threshDb, "dB"));
        // Ratio steps by an explicit 0.1, and its skew puts 4.47:1 at mid travel.
        definitions.push_back (
            floatDefinition (id ("_ratio"), name (" Ratio"), 1.0f, 20.0f, 0.1f, ratioSkew, defaults.ratio, ":1"));
        // The width of 199.98 is at least 20, so the default step is 0.1 ms even though the range
        // starts at 0.02.
        definitions.push_back (floatDefinition (id ("_attack"),
                                                name (" Attack"),
                                                0.02f,
                                                200.0f,
                                                0.0f,
                                                attackSkew,
                                                defaults.attackMs,
                                                "ms"));
        definitions.push_back (floatDefinition (id ("_release"),
                                                name (" Release"),
                                                5.0f,
                                                3000.0f,
                                                0.0f,
                                                releaseSkew,
                                                defaults.releaseMs,
                                                "ms"));
        definitions.push_back (linearDefinition (id ("_knee"), name (" Knee"), 0.0f, 24.0f, defaults.kneeDb, "dB"));
        definitions.push_back (linearDefinition (id ("_blend"), name (" Peak/RMS"), 0.0f, 1.0f, defaults.blend));
        definitions.push_back (floatDefinition (id ("_rmswin"),
                                                name (" RMS Window"),
                                                1.0f,
                                                1000.0f,
                                                0.0f,
                                                rmsWindowSkew,
                                                defaults.rmsWindowMs,
                                                "ms"));
        definitions.push_back (linearDefinition (id ("_upmax"), name (" Max Up Gain"), 0.0f, 24.0f, 12.0f, "dB"));
        definitions.push_back (linearDefinition (id ("_upfloor"), name (" Floor"), -90.0f, -20.0f, -55.0f, "dB"));
        definitions.push_back (
            choiceDefinition (id ("_model"), name (" Model"), modelChoices (station), defaults.model));
        definitions.push_back (linearDefinition (id ("_drive"), name (" Drive"), -12.0f, 36.0f, 0.0f, "dB"));
        definitions.push_back (linearDefinition (id ("_hard"), name (" Hardness"), 0.0f, 1.0f, 0.5f));
        definitions.push_back (linearDefinition (id ("_asym"), name (" Asymmetry"), 0.0f, 1.0f, 0.0f));
        definitions.push_back (linearDefinition (id ("_ceiling"), name (" Ceiling"), -24.0f, 0.0f, -1.0f, "dB"));
        definitions.push_back (linearDefinition (id ("_look"), name (" Lookahead"), 0.1f, 5.0f, 1.5f, "ms"));
        // Interval 1 with skew 1 keeps attack shape a whole number from 1 to 4.
        definitions.push_back (floatDefinition (id ("_nbox"), name (" Attack Shape"), 1.0f, 4.0f, 1.0f, 1.0f, 2.0f));
        definitions.push_back (linearDefinition (id ("_out_gain"), name (" Output"), -24.0f, 24.0f, 0.0f, "dB"));
        definitions.push_back (boolDefinition (id ("_auto_stage"), name (" Auto Stage"), false));
        definitions.push_back (boolDefinition (id ("_emph_on"), name (" Emphasis"), false));

        for (int band = 0; band < numEqBands; ++band)
            addBand (definitions, desc, band);

        definitions.push_back (boolDefinition (id ("_mus_on"), name (" Musical"), false));

        // Whole MIDI notes 12..108 (C0..C8 by midiNoteName), with a default of 45 (A2, 110 Hz);
        // isMusicalNote makes the layout show the note text.
        auto note = floatDefinition (id ("_mus_note"), name (" Musical Note"), 12.0f, 108.0f, 1.0f, 1.0f, 45.0f);
        note.isMusicalNote = true;
        definitions.push_back (note);

        definitions.push_back (linearDefinition (id ("_mus_g"), name (" Musical Gain"), -30.0f, 30.0f, -6.0f, "dB"));
        definitions.push_back (
            floatDefinition (id ("_mus_q"), name (" Musical Q"), 0.5f, 20.0f, 0.0f, musicalQSkew, 6.0f));
        definitions.push_back (
            floatDefinition (id ("_mus_h"), name (" Musical Partials"), 1.0f, 16.0f, 1.0f, 1.0f, 8.0f));
        // Mirror's 0..1.2 range is narrower than 20, so it steps by 0.01.
        definitions.push_back (linearDefinition (id ("_emph_mir"), name (" Mirror"), 0.0f, 1.2f, 1.0f));
        definitions.push_back (choiceDefinition (id ("_emph_route"), name (" Emph Route"), emphRouteChoices(), 2));
    }

    std::vector<ParameterDefinition> makeDefinitions()
    {
        std::vector<ParameterDefinition> definitions;
        // Reserving the full count means no reallocation while the table fills.
        definitions.reserve (numParameters);

        for (int station = 0; station < numStations; ++station)
            addStation (definitions, station);

        // The globals follow the 294 station entries, so push is host index 294.
        definitions.push_back (linearDefinition ("push", "Push", 0.0f, 1.0f, 0.0f));
        definitions.push_back (boolDefinition ("bypass", "Bypass", false));
        definitions.push_back (boolDefinition ("delta", "Delta Listen", false));
        // Defaults are choice indices: latency 1 is "Normal", oversampling 2 is "4x" and auto gain
        // 1 is "Auto (Static)".
        definitions.push_back (choiceDefinition ("latency_class", "Latency", latencyClassChoices(), 1));
        definitions.push_back (choiceDefinition ("os_factor", "Oversampling", osFactorChoices(), 2));
        definitions.push_back (linearDefinition ("global_mix", "Global Mix", 0.0f, 100.0f, 100.0f, "%"));
        // Still defined; dropping it would shift every later host index.
        definitions.push_back (linearDefinition ("out_ceiling", "Output Ceiling (retired)", -24.0f, 0.0f, -1.0f, "dB"));
        definitions.push_back (choiceDefinition ("autogain_mode", "Auto Gain", autogainModeChoices(), 1));
        definitions.push_back (linearDefinition ("out_gain", "Output Volume", -24.0f, 24.0f, 0.0f, "dB"));

        // One emphasis-scope choice per station, in station order, after the globals; the default
        // of 1 is "Whole rack".
        for (const auto& desc : moduleDescs())
            definitions.push_back (choiceDefinition (juce::String (desc.prefix) + "_emph_scope",
                                                     juce::String (desc.name) + " Emph Scope",
                                                     emphScopeChoices(),
                                                     1));

        // in_gain is host index 309; the 13 spares that follow, spare_00..spare_12, fill 310..322.
        definitions.push_back (linearDefinition ("in_gain", "Input Trim", -24.0f, 24.0f, 0.0f, "dB"));

        // Reserved so that later versions can add parameters without changing the host order.
        for (int spare = 0; spare <= 12; ++spare)
            definitions.push_back (linearDefinition ("spare_" + juce::String (spare).paddedLeft ('0', 2),
                                                     "Spare " + juce::String (spare),
                                                     0.0f,
                                                     1.0f,
                                                     0.0f));

        // Debug builds stop here if the table and numParameters disagree.
        jassert (static_cast<int> (definitions.size()) == numParameters);
        return definitions;
    }
} // namespace

// Only a zero interval is replaced, so explicit steps such as 0.1 or 1 pass through unchanged and
// a second call changes nothing.
juce::NormalisableRange<float> withDefaultStep (juce::NormalisableRange<float> range)
{
    if (juce::approximatelyEqual (range.interval, 0.0f))
        range.interval = (range.end - range.start >= 20.0f) ? 0.1f : 0.01f;
    return range;
}

const std::vector<ParameterDefinition>& parameterDefinitions()
{
    // A function-local static is built once, on the first call, and concurrent first callers wait
    // for it; later calls return the same vector.
    static const auto definitions = makeDefinitions();
    return definitions;
}

// A linear search over all 323 entries; the index returned is the host order, or -1 for an unknown
// ID.
int parameterIndex (const juce::String& id)
{
    const auto& definitions = parameterDefinitions();
    for (size_t i = 0; i < definitions.size(); ++i)
        if (definitions[i].id == id)
            return static_cast<int> (i);
    return -1;
}

const juce::StringArray& modelChoices (int station)
{
    static const juce::StringArray compressorModels { "Clean VCA", "Smooth Bus", "FET", "Opto", "Vari-Mu" };
    // Indexed by station: fast and slow share the compressor list, and clip's order matches
    // ClipMode.
    static const juce::StringArray models[numStations] {
        compressorModels,
        compressorModels,
        { "Lift", "Parallel", "Inflate" },
        { "Silk", "Glass", "Iron", "Valve", "Pentode", "Fold", "Diode", "Kernel", "Hard" },
        { "Clean", "Punch", "Auto", "Wall" },
        { "Soft", "Hard", "Asymmetric", "Foldback", "Sine" },
    };
    // Clamps out-of-range stations: -1 reads fast's list and 9 reads clip's.
    return models[juce::jlimit (0, numStations - 1, station)];
}

const juce::StringArray& eqBandTypeChoices()
{
    // The order follows EqBandParams' type numbering, since the stored choice index becomes type.
    static const juce::StringArray choices {
        "Off", "Bell", "Low Shelf", "High Shelf", "High Pass (no restore)", "Low Pass (no restore)", "Musical"
    };
    return choices;
}

const juce::StringArray& emphRouteChoices()
{
    // Index 2, "Audio path", is each station's default route.
    static const juce::StringArray choices { "Off", "Detector only", "Audio path" };
    return choices;
}

const juce::StringArray& emphScopeChoices()
{
    static const juce::StringArray choices { "This station", "Whole rack" };
    return choices;
}

const juce::StringArray& latencyClassChoices()
{
    // The order matches LatencyClass.
    static const juce::StringArray choices { "Live", "Normal", "Mastering" };
    return choices;
}

const juce::StringArray& osFactorChoices()
{
    static const juce::StringArray choices { "1x", "2x", "4x", "8x", "16x" };
    return choices;
}

const juce::StringArray& autogainModeChoices()
{
    static const juce::StringArray choices { "Off", "Auto (Static)", "Live Peak Match" };
    return choices;
}
} // namespace hx
