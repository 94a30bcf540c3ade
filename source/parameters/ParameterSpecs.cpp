/*
 * Builds the table of parameter specifications the plug-in exposes: one block per station in
 * station order, then the global parameters, one emphasis-scope choice per module and a run of
 * spare slots. Small helpers fill a ParameterSpec for a float, boolean or choice parameter.
 * addStation and addBand build a station's IDs and names from its module prefix and name.
 * parameterSpecs builds the vector once on first use and returns the same one afterwards.
 * parameterIndex searches it by ID, so a parameter's position in this build order is its index.
 */
#include "ParameterSpecs.h"

#include <cmath>

namespace hx
{
namespace
{
    // Each skew puts the middle of the control's travel at the geometric mean of the range's ends:
    // skew = ln 0.5 / ln ((sqrt (start * end) - start) / (end - start)).
    constexpr float ratioSkew = 0.40781304f;       // mid 4.47:1
    // Worked for attack: sqrt (0.02 * 200) = 2 ms, (2 - 0.02) / 199.98 ≈ 0.0099, and ln 0.5 / ln
    // 0.0099 ≈ 0.150, so half the knob's travel lands near 2 ms.
    constexpr float attackSkew = 0.15019049f;      // mid 2 ms
    constexpr float releaseSkew = 0.21403484f;     // mid 122.5 ms
    constexpr float rmsWindowSkew = 0.19889385f;   // mid 31.6 ms
    constexpr float eqFrequencySkew = 0.19889383f; // mid 632.5 Hz
    constexpr float eqQSkew = 0.2550697f;          // mid 1.414
    constexpr float musicalQSkew = 0.3480996f;     // mid 3.162

    /** Station defaults that differ from station to station. */
    struct StationDefaults
    {
        // Whether the station starts bypassed: fast, slow, up and clip start bypassed, while sat
        // and lim start active.
        bool bypass;
        float threshDb, ratio, attackMs, releaseMs, kneeDb, blend, rmsWindowMs;
        // An index into the station's own modelChoices list, not a shared one: 1 means "Smooth
        // Bus" for a compressor station and "Hard" for clip.
        int model;
    };

    // Indexed by station number, in the same order as moduleDescs and modelChoices; each row's
    // trailing comment names the model its index picks.
    constexpr StationDefaults stationDefaults[numStations] {
        { true, -20.0f, 4.0f, 0.3f, 50.0f, 6.0f, 0.15f, 10.0f, 0 },    // fast: "Clean VCA"
        { true, -24.0f, 1.8f, 40.0f, 500.0f, 12.0f, 0.75f, 30.0f, 1 }, // slow: "Smooth Bus"
        { true, -18.0f, 2.0f, 60.0f, 400.0f, 9.0f, 1.0f, 250.0f, 0 },  // up: "Lift"
        { false, -20.0f, 4.0f, 1.0f, 100.0f, 6.0f, 0.0f, 10.0f, 0 },   // sat: "Silk"
        { false, -20.0f, 4.0f, 1.0f, 100.0f, 6.0f, 0.0f, 10.0f, 0 },   // lim: "Clean"
        { true, -20.0f, 4.0f, 1.0f, 100.0f, 6.0f, 0.0f, 10.0f, 1 },    // clip: "Hard"
    };

    // Per-band EQ defaults. Q and the on switch are the same for every band and are set in
    // addBand.
    struct BandDefaults
    {
        // An index into eqBandTypeChoices: 1 is "Bell" and 0 is "Off", so only the first band
        // starts with a filter type other than Off.
        int type;
        float freqHz, gainDb;
    };

    constexpr BandDefaults bandDefaults[numEqBands] {
        { 1, 1000.0f, -6.0f }, // "Bell"
        { 0, 120.0f, 0.0f },
        { 0, 3000.0f, 0.0f },
        { 0, 8000.0f, 0.0f },
    };

    // Fills a floating spec. An interval of 0 is replaced through withDefaultStep, and a skew of 1
    // keeps the range linear.
    ParameterSpec floatSpec (const juce::String& id,
                             const juce::String& name,
                             float start,
                             float end,
                             float interval,
                             float skew,
                             float defaultValue,
                             const juce::String& unit = {})
    {
        ParameterSpec spec;
        spec.id = id;
        spec.name = name;
        spec.kind = ParameterKind::floating;
        spec.range = withDefaultStep ({ start, end, interval, skew });
        spec.defaultValue = defaultValue;
        spec.unit = unit;
        return spec;
    }

    ParameterSpec linearSpec (const juce::String& id,
                              const juce::String& name,
                              float start,
                              float end,
                              float defaultValue,
                              const juce::String& unit = {})
    {
        // Interval 0 and skew 1 give a linear range whose step comes from withDefaultStep: 0.1 for
        // the 0..100 % mix and 0.01 for the 0..1 blend.
        return floatSpec (id, name, start, end, 0.0f, 1.0f, defaultValue, unit);
    }

    ParameterSpec boolSpec (const juce::String& id, const juce::String& name, bool defaultValue)
    {
        ParameterSpec spec;
        spec.id = id;
        spec.name = name;
        spec.kind = ParameterKind::boolean;
        // One step over 0..1, so a boolean's raw value is exactly 0 or 1.
        spec.range = { 0.0f, 1.0f, 1.0f };
        spec.defaultValue = defaultValue ? 1.0f : 0.0f;
        return spec;
    }

    ParameterSpec choiceSpec (const juce::String& id,
                              const juce::String& name,
                              const juce::StringArray& choices,
                              int defaultIndex)
    {
        ParameterSpec spec;
        spec.id = id;
        spec.name = name;
        spec.kind = ParameterKind::choice;
        // Raw values are choice indices; the seven EQ band types give a range of 0..6 in steps of
        // 1. defaultIndex is stored as given.
        spec.range = { 0.0f, static_cast<float> (choices.size() - 1), 1.0f };
        spec.defaultValue = static_cast<float> (defaultIndex);
        spec.choices = choices;
        return spec;
    }

    void addBand (std::vector<ParameterSpec>& specs, const ModuleDesc& desc, int band)
    {
        // Band numbers are 0-based in IDs and 1-based in names: band 0 gives IDs like
        // <prefix>_eq0_f and names like "<name> EQ1 Freq".
        const auto id = juce::String (desc.prefix) + "_eq" + juce::String (band);
        const auto name = juce::String (desc.name) + " EQ" + juce::String (band + 1) + " ";
        // Indexes bandDefaults directly, so band must be below numEqBands.
        const auto& defaults = bandDefaults[band];

        specs.push_back (boolSpec (id + "_on", name + "On", true));
        specs.push_back (choiceSpec (id + "_type", name + "Type", eqBandTypeChoices(), defaults.type));
        // The 20 Hz..20 kHz span is over 20, so the frequency steps by 0.1 Hz.
        specs.push_back (
            floatSpec (id + "_f", name + "Freq", 20.0f, 20000.0f, 0.0f, eqFrequencySkew, defaults.freqHz, "Hz"));
        specs.push_back (linearSpec (id + "_g", name + "Gain", -30.0f, 30.0f, defaults.gainDb, "dB"));
        // Q spans 19.9, under 20, so it steps by 0.01; every band defaults to 0.707.
        specs.push_back (floatSpec (id + "_q", name + "Q", 0.1f, 20.0f, 0.0f, eqQSkew, 0.707f));
    }

    void addStation (std::vector<ParameterSpec>& specs, int station)
    {
        // moduleDescs and stationDefaults are read at the same station index, so both tables must
        // list the stations in one order.
        const auto& desc = moduleDescs()[static_cast<size_t> (station)];
        const auto& defaults = stationDefaults[station];
        // Every ID and name of the station is built from the module's prefix and display name; for
        // example, id ("_mix") yields "<prefix>_mix".
        const auto id = [&] (const char* suffix) { return juce::String (desc.prefix) + suffix; };
        const auto name = [&] (const char* suffix) { return juce::String (desc.name) + suffix; };

        specs.push_back (boolSpec (id ("_bypass"), name (" Bypass"), defaults.bypass));
        specs.push_back (linearSpec (id ("_mix"), name (" Mix"), 0.0f, 100.0f, 100.0f, "%"));
        // The default spreads the stations evenly over 0..1: station 0 at 0, station 2 at 0.4 and
        // station 5 at 1.
        specs.push_back (linearSpec (id ("_pos"), name (" Position"), 0.0f, 1.0f, static_cast<float> (station) / 5.0f));
        specs.push_back (linearSpec (id ("_thresh"), name (" Threshold"), -60.0f, 0.0f, defaults.threshDb, "dB"));
        // Ratio keeps an explicit 0.1 step, so withDefaultStep leaves it alone.
        specs.push_back (
            floatSpec (id ("_ratio"), name (" Ratio"), 1.0f, 20.0f, 0.1f, ratioSkew, defaults.ratio, ":1"));
        specs.push_back (
            floatSpec (id ("_attack"), name (" Attack"), 0.02f, 200.0f, 0.0f, attackSkew, defaults.attackMs, "ms"));
        specs.push_back (
            floatSpec (id ("_release"), name (" Release"), 5.0f, 3000.0f, 0.0f, releaseSkew, defaults.releaseMs, "ms"));
        specs.push_back (linearSpec (id ("_knee"), name (" Knee"), 0.0f, 24.0f, defaults.kneeDb, "dB"));
        specs.push_back (linearSpec (id ("_blend"), name (" Peak/RMS"), 0.0f, 1.0f, defaults.blend));
        specs.push_back (floatSpec (id ("_rmswin"),
                                    name (" RMS Window"),
                                    1.0f,
                                    1000.0f,
                                    0.0f,
                                    rmsWindowSkew,
                                    defaults.rmsWindowMs,
                                    "ms"));
        specs.push_back (linearSpec (id ("_upmax"), name (" Max Up Gain"), 0.0f, 24.0f, 12.0f, "dB"));
        specs.push_back (linearSpec (id ("_upfloor"), name (" Floor"), -90.0f, -20.0f, -55.0f, "dB"));
        specs.push_back (choiceSpec (id ("_model"), name (" Model"), modelChoices (station), defaults.model));
        specs.push_back (linearSpec (id ("_drive"), name (" Drive"), -12.0f, 36.0f, 0.0f, "dB"));
        specs.push_back (linearSpec (id ("_hard"), name (" Hardness"), 0.0f, 1.0f, 0.5f));
        specs.push_back (linearSpec (id ("_asym"), name (" Asymmetry"), 0.0f, 1.0f, 0.0f));
        specs.push_back (linearSpec (id ("_ceiling"), name (" Ceiling"), -24.0f, 0.0f, -1.0f, "dB"));
        specs.push_back (linearSpec (id ("_look"), name (" Lookahead"), 0.1f, 5.0f, 1.5f, "ms"));
        // Linear over 1..4 in whole steps, so the value snaps to 1, 2, 3 or 4; it has no unit.
        specs.push_back (floatSpec (id ("_nbox"), name (" Attack Shape"), 1.0f, 4.0f, 1.0f, 1.0f, 2.0f));
        specs.push_back (linearSpec (id ("_out_gain"), name (" Output"), -24.0f, 24.0f, 0.0f, "dB"));
        specs.push_back (boolSpec (id ("_auto_stage"), name (" Auto Stage"), false));
        specs.push_back (boolSpec (id ("_emph_on"), name (" Emphasis"), false));

        // The EQ band blocks sit between the emphasis switch and the musical controls, and so take
        // their host positions there.
        for (int band = 0; band < numEqBands; ++band)
            addBand (specs, desc, band);

        specs.push_back (boolSpec (id ("_mus_on"), name (" Musical"), false));

        // Whole-number steps over 12..108. isMusicalNote is set after floatSpec because the helper
        // has no argument for it.
        auto note = floatSpec (id ("_mus_note"), name (" Musical Note"), 12.0f, 108.0f, 1.0f, 1.0f, 45.0f);
        note.isMusicalNote = true;
        specs.push_back (note);

        specs.push_back (linearSpec (id ("_mus_g"), name (" Musical Gain"), -30.0f, 30.0f, -6.0f, "dB"));
        specs.push_back (floatSpec (id ("_mus_q"), name (" Musical Q"), 0.5f, 20.0f, 0.0f, musicalQSkew, 6.0f));
        specs.push_back (floatSpec (id ("_mus_h"), name (" Musical Partials"), 1.0f, 16.0f, 1.0f, 1.0f, 8.0f));
        specs.push_back (linearSpec (id ("_emph_mir"), name (" Mirror"), 0.0f, 1.2f, 1.0f));
        // Default index 2 is "Audio path" in emphRouteChoices.
        specs.push_back (choiceSpec (id ("_emph_route"), name (" Emph Route"), emphRouteChoices(), 2));
    }

    std::vector<ParameterSpec> makeSpecs()
    {
        std::vector<ParameterSpec> specs;
        // numParameters is the expected total, which the jassert below checks again.
        specs.reserve (numParameters);

        for (int station = 0; station < numStations; ++station)
            addStation (specs, station);

        // The global parameters follow every station block, so their indices start after the last
        // station's final spec.
        specs.push_back (linearSpec ("push", "Push", 0.0f, 1.0f, 0.0f));
        specs.push_back (boolSpec ("bypass", "Bypass", false));
        specs.push_back (boolSpec ("delta", "Delta Listen", false));
        // Default 1 is "Normal". os_factor's default of 2 is "4x", which equals the Normal cap in
        // engineSettingsFor.
        specs.push_back (choiceSpec ("latency_class", "Latency", latencyClassChoices(), 1));
        specs.push_back (choiceSpec ("os_factor", "Oversampling", osFactorChoices(), 2));
        specs.push_back (linearSpec ("global_mix", "Global Mix", 0.0f, 100.0f, 100.0f, "%"));
        specs.push_back (linearSpec ("out_ceiling", "Output Ceiling (retired)", -24.0f, 0.0f, -1.0f, "dB"));
        // Default 1 is "Auto (Static)".
        specs.push_back (choiceSpec ("autogain_mode", "Auto Gain", autogainModeChoices(), 1));
        specs.push_back (linearSpec ("out_gain", "Output Volume", -24.0f, 24.0f, 0.0f, "dB"));

        // One scope choice per module description, defaulting to 1, "Whole rack". They are
        // appended here rather than in addStation, so they sit after the globals.
        for (const auto& desc : moduleDescs())
            specs.push_back (choiceSpec (juce::String (desc.prefix) + "_emph_scope",
                                         juce::String (desc.name) + " Emph Scope",
                                         emphScopeChoices(),
                                         1));

        specs.push_back (linearSpec ("in_gain", "Input Trim", -24.0f, 24.0f, 0.0f, "dB"));

        // Reserved so that later versions can add parameters without changing the host order.
        for (int spare = 0; spare <= 12; ++spare)
            specs.push_back (linearSpec ("spare_" + juce::String (spare).paddedLeft ('0', 2),
                                         "Spare " + juce::String (spare),
                                         0.0f,
                                         1.0f,
                                         0.0f));

        // Fires in debug builds when a spec is added or removed without a matching change to
        // numParameters; the thirteen spares, spare_00 to spare_12, count toward it.
        jassert (static_cast<int> (specs.size()) == numParameters);
        return specs;
    }
} // namespace

// Gives a range without a step a default step chosen by its span. For example, the 0.02..200 ms
// attack gets 0.1 and the 0.1..5 ms lookahead gets 0.01.
juce::NormalisableRange<float> withDefaultStep (juce::NormalisableRange<float> range)
{
    if (juce::approximatelyEqual (range.interval, 0.0f))
        range.interval = (range.end - range.start >= 20.0f) ? 0.1f : 0.01f;
    return range;
}

const std::vector<ParameterSpec>& parameterSpecs()
{
    // Built on the first call. A function-local static is initialised once even when several
    // threads call at the same moment, and the returned reference stays valid for the rest of the
    // program.
    static const auto specs = makeSpecs();
    return specs;
}

// Linear search by exact ID. It returns the position of the first match, which is the host index,
// or -1 when no spec has that ID.
int parameterIndex (const juce::String& id)
{
    const auto& specs = parameterSpecs();
    for (size_t i = 0; i < specs.size(); ++i)
        if (specs[i].id == id)
            return static_cast<int> (i);
    return -1;
}

const juce::StringArray& modelChoices (int station)
{
    static const juce::StringArray compressorModels { "Clean VCA", "Smooth Bus", "FET", "Opto", "Vari-Mu" };
    // The first two stations share one compressor list, so their model indices name the same
    // models.
    static const juce::StringArray models[numStations] {
        compressorModels,
        compressorModels,
        { "Lift", "Parallel", "Inflate" },
        { "Silk", "Glass", "Iron", "Valve", "Pentode", "Fold", "Diode", "Kernel", "Hard" },
        { "Clean", "Punch", "Auto", "Wall" },
        { "Soft", "Hard", "Asymmetric", "Foldback", "Sine" },
    };
    // Out-of-range stations are clamped: -1 gets the first station's list and 9 gets the last
    // station's.
    return models[juce::jlimit (0, numStations - 1, station)];
}

const juce::StringArray& eqBandTypeChoices()
{
    // Stored values are indices into this list, so "Bell" must stay at 1 to match bandDefaults.
    static const juce::StringArray choices {
        "Off", "Bell", "Low Shelf", "High Shelf", "High Pass (no restore)", "Low Pass (no restore)", "Musical"
    };
    return choices;
}

const juce::StringArray& emphRouteChoices()
{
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
    // engineSettingsFor reads index 0 as Live and index 2 as Mastering.
    static const juce::StringArray choices { "Live", "Normal", "Mastering" };
    return choices;
}

const juce::StringArray& osFactorChoices()
{
    // Index i means a factor of 2 to the power i; engineSettingsFor relies on this when it
    // computes 1 << index.
    static const juce::StringArray choices { "1x", "2x", "4x", "8x", "16x" };
    return choices;
}

const juce::StringArray& autogainModeChoices()
{
    static const juce::StringArray choices { "Off", "Auto (Static)", "Live Peak Match" };
    return choices;
}
} // namespace hx
