/*
 * Checks the factory preset table and what settingsFor makes of each record. The table tests pin
 * the preset count, unique names, per-category counts, category order and category names. The
 * expansion tests walk every record's 240 settings for known IDs, in-range values and a full rack
 * order, then compare the first preset and a few named ones with values worked out by hand.
 * presetNamed finds a record by name and valueOf reads one parameter back from an expansion, so
 * most checks go from name to record to settings to value. A parameterised suite reads one field
 * per category to show that records were not shifted against their names.
 */
#include "presets/PresetTable.h"
#include "parameters/ParameterDefinitions.h"
#include "presets/PresetExpansion.h"
#include "presets/PresetManager.h"
#include "support/NamedCases.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>

namespace
{
using hx::presets::Category;
using hx::test::PrintTo;

// Linear search by exact name; a name missing from the table fails the EXPECT_NE and reports which
// name was asked for.
const hx::presets::Preset& presetNamed (const char* name)
{
    const auto& presets = hx::presets::factory();
    // The record's name is wrapped in juce::String so that it is compared with the literal by
    // content, not by pointer.
    const auto found = std::find_if (presets.begin(),
                                     presets.end(),
                                     [name] (const auto& preset) { return juce::String (preset.name) == name; });
    EXPECT_NE (found, presets.end()) << name;
    return *found;
}

/** The value a preset gives a parameter (the last setting of that ID), or NaN when it sets none. */
float valueOf (const std::vector<hx::presets::Setting>& settings, const juce::String& id)
{
    // NaN compares unequal to every float, so an EXPECT_EQ on an ID the expansion lacks fails
    // instead of matching by chance.
    float value = std::numeric_limits<float>::quiet_NaN();
    for (const auto& setting : settings)
        if (setting.id == id)
            value = setting.value;
    return value;
}

TEST (PresetTable, HoldsTheFactoryPresetsWithUniqueNamesInTheirCategories)
{
    const auto& presets = hx::presets::factory();
    // The twelve category counts below add up to this: 12+12+14+14+17+14+8+6+17+10+8+4 = 136.
    ASSERT_EQ (presets.size(), 136u);

    std::set<juce::String> names;
    std::map<Category, int> counts;
    for (const auto& preset : presets)
    {
        // std::set::insert returns false in .second when the name is already present, which is how
        // a duplicate is caught.
        EXPECT_TRUE (names.insert (preset.name).second) << "duplicate " << preset.name;
        EXPECT_GT (juce::String (preset.note).length(), 10) << preset.name;
        EXPECT_LE (preset.designPeakDb, -6.0f) << preset.name;
        // operator[] starts a category not yet seen at 0 before the increment.
        ++counts[preset.category];
    }

    const std::map<Category, int> expected {
        { Category::Kick, 12 },       { Category::Snare, 12 },      { Category::Drums, 14 },  { Category::Bass, 14 },
        { Category::Vocal, 17 },      { Category::Guitar, 14 },     { Category::Keys, 8 },    { Category::MixBus, 6 },
        { Category::EmphasisEq, 17 }, { Category::Saturation, 10 }, { Category::Clipper, 8 }, { Category::Tone, 4 },
    };
    // Map equality also demands the same set of keys, so a factory preset filed under User, which
    // is not listed, fails here.
    EXPECT_EQ (counts, expected);

    // Categories run in table order: the browser relies on each one being one contiguous run.
    EXPECT_TRUE (std::is_sorted (presets.begin(),
                                 presets.end(),
                                 [] (const auto& a, const auto& b) { return a.category < b.category; }));
    // Tight Punch being first is what lets TightPunchExpandsAsWorkedOut take factory()[0].
    EXPECT_EQ (juce::String (presets.front().name), "Tight Punch");
    EXPECT_EQ (juce::String (presets.back().name), "Almost Exploding");
}

TEST (PresetTable, CategoriesAndTheirNames)
{
    const auto& all = hx::presets::categories();
    // Thirteen: the twelve factory categories counted above, plus User, which comes last.
    ASSERT_EQ (all.size(), 13u);
    EXPECT_EQ (all.front(), Category::Kick);
    EXPECT_EQ (all.back(), Category::User);
    EXPECT_EQ (hx::presets::categoryName (Category::MixBus), "Mix Bus");
    EXPECT_EQ (hx::presets::categoryName (Category::EmphasisEq), "Emphasis EQ");
    EXPECT_EQ (hx::presets::categoryName (Category::User), "User");
    // Values outside the enumerators, 13 and -1, are expected to name "Tone" rather than fail.
    EXPECT_EQ (hx::presets::categoryName (static_cast<Category> (13)), "Tone");
    EXPECT_EQ (hx::presets::categoryName (static_cast<Category> (-1)), "Tone");
}

// Every record expands to the whole rack: a typo in the table shows up here as an unknown ID, a
// value outside its parameter's range (a model index too large), or a broken rack order.
TEST (PresetExpansion, EveryPresetSetsTheWholeRackWithinEachParameterRange)
{
    for (const auto& preset : hx::presets::factory())
    {
        SCOPED_TRACE (preset.name);
        // Sorting a copy checks that order is a permutation: each station index 0 to 5 appears
        // exactly once.
        std::vector<int> order (preset.order.begin(), preset.order.end());
        std::sort (order.begin(), order.end());
        EXPECT_THAT (order, testing::ElementsAre (0, 1, 2, 3, 4, 5));

        const auto settings = hx::presets::settingsFor (preset);
        // Six _pos settings first, then the station blocks, then three global settings at indices
        // 237 to 239.
        ASSERT_EQ (settings.size(), 240u);
        // Position p gets the _pos of the station at order[p], with value p / 5, so positions 0 to
        // 5 carry 0, 0.2, 0.4, 0.6, 0.8 and 1.0.
        for (size_t position = 0; position < 6; ++position)
        {
            // order holds indices into moduleDescs, whose prefix starts each of that station's
            // parameter IDs.
            const auto prefix = juce::String (hx::moduleDescs()[static_cast<size_t> (preset.order[position])].prefix);
            EXPECT_EQ (settings[position].id, prefix + "_pos");
            EXPECT_FLOAT_EQ (settings[position].value, static_cast<float> (position) / 5.0f);
        }
        // The same three global values close every preset: global_mix 100, autogain_mode 1, push
        // 0.
        EXPECT_EQ (settings[237].id, "global_mix");
        EXPECT_EQ (settings[237].value, 100.0f);
        EXPECT_EQ (settings[238].id, "autogain_mode");
        EXPECT_EQ (settings[238].value, 1.0f);
        EXPECT_EQ (settings[239].id, "push");
        EXPECT_EQ (settings[239].value, 0.0f);

        std::set<juce::String> ids;
        for (const auto& setting : settings)
        {
            EXPECT_TRUE (ids.insert (setting.id).second) << "set twice: " << setting.id;
            // An expansion must contain none of the parameters that isExcludedFromPresets names.
            EXPECT_FALSE (hx::presets::isExcludedFromPresets (setting.id)) << setting.id;
            const auto index = hx::parameterIndex (setting.id);
            // A negative index marks an ID absent from the parameter definitions; ASSERT ends this
            // test before the index is used.
            ASSERT_GE (index, 0) << "unknown parameter " << setting.id;
            const auto& range = hx::parameterDefinitions()[static_cast<size_t> (index)].range;
            EXPECT_GE (setting.value, range.start) << setting.id;
            EXPECT_LE (setting.value, range.end) << setting.id;
            // Matches EQ band switches such as fast_eq0_on; fast_emph_on and fast_mus_on contain
            // no "_eq" and are not held to 1.
            if (setting.id.endsWith ("_on") && setting.id.contains ("_eq"))
            {
                EXPECT_EQ (setting.value, 1.0f) << setting.id << ": a preset's bands are always switched on";
            }
        }
    }
}

TEST (PresetExpansion, TightPunchExpandsAsWorkedOut)
{
    // The first record; its _pos values below put clip, fast, sat, slow, up and lim at positions 0
    // to 5.
    const auto settings = hx::presets::settingsFor (hx::presets::factory()[0]);
    const std::vector<std::pair<const char*, float>> expectedStart {
        { "clip_pos", 0.0f },        { "fast_pos", 0.2f },        { "sat_pos", 0.4f },      { "slow_pos", 0.6f },
        { "up_pos", 0.8f },          { "lim_pos", 1.0f },         { "fast_bypass", 0.0f },  { "fast_model", 0.0f },
        { "fast_thresh", -16.0f },   { "fast_ratio", 4.0f },      { "fast_attack", 18.0f }, { "fast_release", 70.0f },
        { "fast_knee", 4.0f },       { "fast_blend", 0.0f },      { "fast_rmswin", 10.0f }, { "fast_mix", 100.0f },
        { "fast_out_gain", 4.0f },   { "fast_auto_stage", 0.0f }, { "fast_emph_on", 0.0f }, { "fast_emph_route", 2.0f },
        { "fast_emph_scope", 1.0f }, { "fast_emph_mir", 1.0f },   { "fast_eq0_on", 1.0f },  { "fast_eq0_type", 0.0f },
        { "fast_eq0_f", 1000.0f },   { "fast_eq0_g", 0.0f },      { "fast_eq0_q", 0.707f },
    };
    // ASSERT rather than EXPECT, so the loop never indexes past a short expansion.
    ASSERT_GE (settings.size(), expectedStart.size());
    for (size_t i = 0; i < expectedStart.size(); ++i)
    {
        EXPECT_EQ (settings[i].id, expectedStart[i].first) << "setting " << i;
        EXPECT_FLOAT_EQ (settings[i].value, expectedStart[i].second) << expectedStart[i].first;
    }
    // The fast block ends with its musical bank, then the slow block starts with its switch.
    EXPECT_EQ (settings[46].id, "fast_mus_h");
    // With fast_bypass at index 6 and fast_mus_h at 46, the fast block spans 41 settings.
    EXPECT_EQ (settings[47].id, "slow_bypass");
    EXPECT_EQ (valueOf (settings, "sat_model"), 2.0f);  // Iron
    EXPECT_EQ (valueOf (settings, "clip_model"), 1.0f); // Hard, the clipper's baseline
    EXPECT_EQ (valueOf (settings, "clip_ceiling"), -9.0f);
    EXPECT_EQ (valueOf (settings, "clip_hard"), 0.75f);
    // 1 is bypassed: the limiter, last in this rack, is left off.
    EXPECT_EQ (valueOf (settings, "lim_bypass"), 1.0f);
}

TEST (PresetExpansion, BypassedStationsStillCarryTheirBlock)
{
    // "Bus Clean Ceiling" engages only the limiter but still sets the saturation's drive to 0 dB.
    const auto busCeiling = hx::presets::settingsFor (presetNamed ("Bus Clean Ceiling"));
    // 0 means engaged, as the five bypassed stations below show with 1.
    EXPECT_EQ (valueOf (busCeiling, "lim_bypass"), 0.0f);
    EXPECT_EQ (valueOf (busCeiling, "lim_ceiling"), -8.0f);
    EXPECT_EQ (valueOf (busCeiling, "lim_look"), 4.0f);
    for (const auto* station : { "fast", "slow", "up", "sat", "clip" })
        EXPECT_EQ (valueOf (busCeiling, juce::String (station) + "_bypass"), 1.0f) << station;
    EXPECT_EQ (valueOf (busCeiling, "sat_drive"), 0.0f);

    // "808 Long Tail": order and engagement are independent; the engaged clipper stands last.
    const auto& longTail = presetNamed ("808 Long Tail");
    // order.back() is the station index at the last position; clip_pos 1.0 below shows that index
    // 5 is the clipper.
    EXPECT_EQ (longTail.order.back(), 5);
    const auto tail = hx::presets::settingsFor (longTail);
    EXPECT_EQ (valueOf (tail, "clip_pos"), 1.0f);
    // Stations at various positions are bypassed or engaged, so engagement is set per station,
    // apart from the rack order.
    for (const auto& [station, bypassed] : std::vector<std::pair<const char*, float>> { { "fast", 1.0f },
                                                                                        { "slow", 1.0f },
                                                                                        { "up", 0.0f },
                                                                                        { "sat", 0.0f },
                                                                                        { "lim", 1.0f },
                                                                                        { "clip", 0.0f } })
        EXPECT_EQ (valueOf (tail, juce::String (station) + "_bypass"), bypassed) << station;
}

TEST (PresetExpansion, MusicalBanksKeepTheirDefaultsWhereTheRecordIsSilent)
{
    // The record switches the saturation bank on and sets its gain, Q and h but not its note, so
    // the note is the bank's default.
    const auto notch = hx::presets::settingsFor (presetNamed ("Notch A2 Series"));
    EXPECT_EQ (valueOf (notch, "sat_mus_on"), 1.0f);
    EXPECT_EQ (valueOf (notch, "sat_mus_note"), 45.0f); // A2, the bank's default root
    EXPECT_EQ (valueOf (notch, "sat_mus_g"), -14.0f);
    EXPECT_EQ (valueOf (notch, "sat_mus_q"), 7.0f);
    EXPECT_EQ (valueOf (notch, "sat_mus_h"), 8.0f);

    const auto bassNote = hx::presets::settingsFor (presetNamed ("Bass Note E1"));
    EXPECT_EQ (valueOf (bassNote, "clip_mus_on"), 1.0f);
    EXPECT_EQ (valueOf (bassNote, "clip_mus_note"), 28.0f);
    EXPECT_EQ (valueOf (bassNote, "clip_mus_h"), 5.0f);
    EXPECT_EQ (valueOf (bassNote, "clip_mus_g"), -12.0f);
    EXPECT_EQ (valueOf (bassNote, "clip_mus_q"), 6.0f);
    // The same bank on the saturation station stays off in this record.
    EXPECT_EQ (valueOf (bassNote, "sat_mus_on"), 0.0f);
}

// One field that sets each category's presets apart from the baseline, as a check that the records
// were not shifted against their names.
struct DistinctiveField
{
    // The category this case covers; it also labels the instantiated case.
    std::string name;
    // Preset name handed to presetNamed.
    const char* preset;
    // Parameter read back with valueOf and compared with value, a plain (not normalised) parameter
    // value.
    const char* id;
    float value;
};

// Empty fixture: it exists only to give TEST_P its parameter type.
class PresetCategories : public testing::TestWithParam<DistinctiveField>
{
};

TEST_P (PresetCategories, RecordHoldsItsDistinctiveField)
{
    const auto& field = GetParam();
    // EXPECT_FLOAT_EQ allows a few ULPs, so decimal table values such as 0.7 or 1.5 match; a
    // missing ID yields NaN and fails.
    EXPECT_FLOAT_EQ (valueOf (hx::presets::settingsFor (presetNamed (field.preset)), field.id), field.value);
}

// Twelve cases, one per factory category in table order; User holds no factory preset and gets no
// case.
INSTANTIATE_TEST_SUITE_P (
    OnePerCategory,
    PresetCategories,
    testing::Values (DistinctiveField { "Kick", "Loud Kick", "lim_model", 1.0f /* Punch */ },
                     DistinctiveField { "Snare", "Brush Detail", "up_upfloor", -50.0f },
                     DistinctiveField { "Drums", "Room Explode", "up_upmax", 12.0f },
                     DistinctiveField { "Bass", "Bass In The Mix", "fast_emph_route", 1.0f /* Detector only */ },
                     DistinctiveField { "Vocal", "Radio Ready", "lim_model", 2.0f /* Auto */ },
                     DistinctiveField { "Guitar", "DI Amp Grit", "sat_eq0_type", 4.0f /* High Pass */ },
                     DistinctiveField { "Keys", "Synth Lead Cut", "sat_eq0_f", 2200.0f },
                     DistinctiveField { "MixBus", "Bus Glue Gentle", "slow_out_gain", 1.5f },
                     DistinctiveField { "EmphasisEq", "De-Ring D3", "sat_emph_mir", 0.7f },
                     DistinctiveField { "Saturation", "Fold Chaos", "sat_model", 5.0f /* Fold */ },
                     DistinctiveField { "Clipper", "Sine Fold", "clip_model", 4.0f /* Sine */ },
                     DistinctiveField { "Tone", "Almost Exploding", "fast_model", 4.0f /* Vari-Mu */ }),
    hx::test::caseName<DistinctiveField>);
} // namespace
