/*
 * Checks the parameter list a host sees, because saved projects and presets depend on it. It is
 * compared with a checked-in text table and with position landmarks. The tests also check unique
 * ids and names, the default texts, snapping to the step, switch behaviour, skew midpoints, and
 * the naming and label scheme. describe renders one table line per parameter. The table test
 * writes the current table to a second file before it asserts, so a failing run leaves the full
 * new table to diff against or copy over. switchIndices takes positions from parameterDefinitions
 * and uses them as host positions, so the two orders must match.
 */
#include "parameters/ParameterLayout.h"
#include "parameters/SwitchParameter.h"
#include "support/ParameterHost.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
using hx::test::ParameterHost;

// A mistyped id throws with the id in its message, so gtest reports the bad id instead of
// dereferencing null.
juce::RangedAudioParameter& parameter (ParameterHost& host, const char* id)
{
    auto* p = host.state.getParameter (id);
    if (p == nullptr)
        throw std::runtime_error (std::string ("no parameter ") + id);
    return *p;
}

/** One line per parameter with everything a host or a saved state depends on. */
juce::String describe (juce::AudioProcessorParameter& p, int index)
{
    // A reference dynamic_cast throws std::bad_cast for a parameter that is not ranged, so such a
    // parameter fails the test.
    auto& ranged = dynamic_cast<juce::RangedAudioParameter&> (p);
    const auto& range = ranged.getNormalisableRange();
    // The boolean check comes first, so a switch is listed as bool even if it also has discrete
    // steps.
    const auto kind = p.isBoolean()                                               ? "bool"
                      : dynamic_cast<juce::AudioParameterChoice*> (&p) != nullptr ? "choice"
                                                                                  : "float";
    auto line = juce::String (index) + " " + ranged.getParameterID() + " v" + juce::String (ranged.getVersionHint()) +
                " | " + p.getName (100) + " | " + kind;

    // convertFrom0to1 of the normalised default gives the plain choice index, which is truncated
    // to look up its text; os_factor's default shows as "4x", for instance.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&p))
        line << " | " << choice->choices.joinIntoString (", ") << " | default "
             << choice->choices[static_cast<int> (ranged.convertFrom0to1 (p.getDefaultValue()))];
    else if (p.isBoolean())
        line << " | default " << (p.getDefaultValue() > 0.5f ? "true" : "false");
    else
        line << " | " << range.start << ".." << range.end << " step " << range.interval << " skew "
             << juce::String (range.skew, 8) << " | default " << ranged.convertFrom0to1 (p.getDefaultValue())
             << " | label \"" << p.getLabel() << "\"";

    // These tags are added only in the unusual case, so an ordinary float line ends with its
    // label.
    line << (p.isAutomatable() ? "" : " | not automatable") << (p.isMetaParameter() ? " | meta" : "");
    return line;
}

// A checked-in table of the whole layout: a rename, a new default or a moved parameter changes
// saved projects and presets, so it has to be a deliberate edit of this file.
TEST (ParameterLayout, MatchesTheCheckedInTable)
{
    ParameterHost host;
    juce::StringArray actual;
    const auto& parameters = host.getParameters();
    for (int i = 0; i < parameters.size(); ++i)
        actual.add (describe (*parameters[i], i));

    juce::StringArray expected;
    expected.addLines (juce::File (HX_PARAMETER_TABLE).loadFileAsString());
    // Blank lines, such as the one after the final newline, are dropped, so they do not count as
    // parameters.
    expected.removeEmptyStrings();

    // The current table is written before any assertion, so it exists even when the comparison
    // fails.
    juce::File (HX_PARAMETER_TABLE_ACTUAL).replaceWithText (actual.joinIntoString ("\n") + "\n");

    // The sizes are asserted first, and a mismatch stops the test, so the line loop never indexes
    // past the shorter table.
    ASSERT_EQ (actual.size(), expected.size()) << "see " << HX_PARAMETER_TABLE_ACTUAL;
    for (int i = 0; i < actual.size(); ++i)
        EXPECT_EQ (actual[i], expected[i]) << "line " << i << "; the whole table is in " << HX_PARAMETER_TABLE_ACTUAL;
}

TEST (ParameterLayout, HostOrderLandmarks)
{
    ParameterHost host;
    const auto& parameters = host.getParameters();
    ASSERT_EQ (parameters.size(), 323);

    // Positions count from 1, as a host lists them, hence the minus one.
    const auto idAt = [&] (int position)
    { return dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[position - 1])->getParameterID(); };
    // fast_bypass to fast_emph_route fill positions 1 to 49 and slow_bypass starts at 50, yet
    // fast_emph_scope sits at 304 near the end.
    EXPECT_EQ (idAt (1), "fast_bypass");
    EXPECT_EQ (idAt (49), "fast_emph_route");
    EXPECT_EQ (idAt (50), "slow_bypass");
    EXPECT_EQ (idAt (295), "push");
    EXPECT_EQ (idAt (304), "fast_emph_scope");
    EXPECT_EQ (idAt (310), "in_gain");
    EXPECT_EQ (idAt (323), "spare_12");
}

// This walks parameterDefinitions rather than the host's list, so it checks the source table both
// lists come from.
TEST (ParameterLayout, IdsAndNamesAreUnique)
{
    std::set<juce::String> ids, names;
    for (const auto& definition : hx::parameterDefinitions())
    {
        EXPECT_TRUE (ids.insert (definition.id).second) << definition.id;
        EXPECT_TRUE (names.insert (definition.name).second) << definition.name;
    }
}

struct DefaultCase
{
    const char* id;
    const char* text; // the default as the host shows it
};

class ParameterDefaults : public testing::TestWithParam<DefaultCase>
{
};

// getText gets a 64-character limit, which fits every expected text here.
TEST_P (ParameterDefaults, HostTextOfDefault)
{
    ParameterHost host;
    auto& p = parameter (host, GetParam().id);
    EXPECT_EQ (p.getText (p.getDefaultValue(), 64), juce::String (GetParam().text)) << GetParam().id;
}

// Bypass defaults differ by station: fast and clip start On, while sat and lim start Off.
INSTANTIATE_TEST_SUITE_P (EveryKind,
                          ParameterDefaults,
                          testing::Values (DefaultCase { "up_eq0_type", "Bell" },
                                           DefaultCase { "up_eq0_g", "-6.0" },
                                           DefaultCase { "up_eq1_type", "Off" },
                                           DefaultCase { "sat_eq2_f", "3000.0" },
                                           DefaultCase { "sat_bypass", "Off" },
                                           DefaultCase { "lim_bypass", "Off" },
                                           DefaultCase { "fast_bypass", "On" },
                                           DefaultCase { "clip_bypass", "On" },
                                           DefaultCase { "slow_model", "Smooth Bus" },
                                           DefaultCase { "clip_model", "Hard" },
                                           DefaultCase { "up_model", "Lift" },
                                           DefaultCase { "lim_model", "Clean" },
                                           DefaultCase { "fast_eq0_q", "0.71" },
                                           DefaultCase { "lim_pos", "0.80" },
                                           DefaultCase { "fast_nbox", "2" },
                                           DefaultCase { "latency_class", "Normal" },
                                           DefaultCase { "os_factor", "4x" },
                                           DefaultCase { "autogain_mode", "Auto (Static)" },
                                           DefaultCase { "clip_emph_scope", "Whole rack" },
                                           DefaultCase { "sat_emph_route", "Audio path" },
                                           DefaultCase { "sat_mus_note", "A2 (110.0 Hz)" }));

struct StepCase
{
    const char* id;
    float plainValue;
    const char* text; // after the parameter snapped the value to its step
};

class ParameterSteps : public testing::TestWithParam<StepCase>
{
};

TEST_P (ParameterSteps, ValuesSnapToTheStep)
{
    ParameterHost host;
    auto& p = parameter (host, GetParam().id);
    // The plain value is normalised and sent as a host would send it; the parameter snaps to its
    // interval while taking it, before the text is read back.
    p.setValueNotifyingHost (p.convertTo0to1 (GetParam().plainValue));
    EXPECT_EQ (p.getCurrentValueAsText(), juce::String (GetParam().text)) << GetParam().id;
}

// In these cases, ranges up to 19.9 wide snap to 0.01 and ranges 24 or 60 wide snap to 0.1, unless
// a step is given. fast_look's 2.347 therefore becomes 2.35, and fast_knee's 3.33 becomes 3.3.
INSTANTIATE_TEST_SUITE_P (IntervalRule,
                          ParameterSteps,
                          testing::Values (StepCase { "fast_eq0_q", 1.234f, "1.23" }, // 19.9 wide: 0.01
                                           StepCase { "fast_eq0_g", 1.234f, "1.2" },  // 60 wide: 0.1
                                           StepCase { "fast_look", 2.347f, "2.35" },  // 4.9 wide: 0.01
                                           StepCase { "fast_knee", 3.33f, "3.3" },    // 24 wide: 0.1
                                           StepCase { "fast_ratio", 4.47f, "4.5" },   // given 0.1
                                           StepCase { "fast_nbox", 2.6f, "3" },       // given 1
                                           StepCase { "fast_mus_h", 7.4f, "7" },      // given 1
                                           StepCase { "fast_mus_q", 3.456f, "3.46" }, // 19.5 wide: 0.01
                                           StepCase { "fast_emph_mir", 0.557f, "0.56" },
                                           StepCase { "spare_07", 0.123f, "0.12" }));

/** Table indices of every two-state parameter. */
std::vector<int> switchIndices()
{
    std::vector<int> indices;
    const auto& definitions = hx::parameterDefinitions();
    for (size_t i = 0; i < definitions.size(); ++i)
        if (definitions[i].kind == hx::ParameterKind::boolean)
            indices.push_back (static_cast<int> (i));
    return indices;
}

class SwitchValues : public testing::TestWithParam<float>
{
protected:
    // The state a raw value should land on: 0.4999 gives 0, and 0.5 gives 1.
    float state() const { return GetParam() >= 0.5f ? 1.0f : 0.0f; }
};

// A two-state parameter holds exactly 0 or 1 whatever raw value it is set to (0.5 and up is on): the
// value it reports, the raw value the engine reads and the text a host shows all say the same.
TEST_P (SwitchValues, HoldExactlyTheStateTheRawValueLandsOn)
{
    ParameterHost host;
    const auto& parameters = host.getParameters();
    const auto& definitions = hx::parameterDefinitions();
    // Exactly 50 definitions are two-state, so adding or removing a switch fails here.
    ASSERT_EQ (switchIndices().size(), 50u);

    // Both setValue and setValueNotifyingHost are checked, since a host can reach a parameter
    // either way.
    for (const auto notify : { false, true })
        for (const auto index : switchIndices())
        {
            auto* p = parameters[index];
            const auto& id = definitions[static_cast<size_t> (index)].id;
            // The parameter is first put in the opposite state, so every case is a real change
            // rather than a value that already matched.
            p->setValue (state() > 0.5f ? 0.0f : 1.0f);
            if (notify)
                p->setValueNotifyingHost (GetParam());
            else
                p->setValue (GetParam());

            EXPECT_TRUE (p->isBoolean() && p->isDiscrete() && p->getNumSteps() == 2) << id;
            EXPECT_EQ (p->getValue(), state()) << id;
            EXPECT_EQ (dynamic_cast<hx::SwitchParameter&> (*p).get(), state() > 0.5f) << id;
            EXPECT_EQ (p->getCurrentValueAsText(), state() > 0.5f ? "On" : "Off") << id;
            if (notify)
            {
                // The state's raw value follows only changes sent to listeners, so it is checked
                // only on the notifying path.
                EXPECT_EQ (host.state.getRawParameterValue (id)->load(), state()) << id;
            }
        }
}

INSTANTIATE_TEST_SUITE_P (RawValues,
                          SwitchValues,
                          testing::Values (0.0f, 0.084f, 0.37f, 0.4999f, 0.5f, 0.59f, 0.93f, 1.0f),
                          [] (const auto& testCase) { return std::to_string (juce::roundToInt (testCase.param * 10000.0f)); });

// What a host types or reads as text for a switch, as JUCE's switches have always shown it.
TEST (SwitchParameter, TextsAsBefore)
{
    ParameterHost host;
    auto& p = parameter (host, "delta");
    // Any of these texts, including "7", parses as on; "x" and the other off words parse as off.
    for (const auto* on : { "On", "on", "yes", "true", "1", "7" })
        EXPECT_EQ (p.getValueForText (on), 1.0f) << on;
    for (const auto* off : { "Off", "off", "no", "false", "0", "x" })
        EXPECT_EQ (p.getValueForText (off), 0.0f) << off;
    // Text uses the same 0.5 threshold as raw values, so 0.37 reads Off and 0.5 reads On.
    EXPECT_EQ (p.getText (0.37f, 64), "Off");
    EXPECT_EQ (p.getText (0.5f, 64), "On");
    EXPECT_EQ (p.getDefaultValue(), 0.0f);
    EXPECT_EQ (parameter (host, "fast_bypass").getDefaultValue(), 1.0f);
    EXPECT_EQ (p.getNormalisableRange().interval, 1.0f);
}

struct SkewCase
{
    const char* id;
    float middle; // the geometric mean of the range's ends
};

class ParameterSkews : public testing::TestWithParam<SkewCase>
{
};

// Each skewed control puts the geometric mean of its range at the middle of its travel.
TEST_P (ParameterSkews, MiddleOfTravelIsGeometricMean)
{
    ParameterHost host;
    const auto& range = parameter (host, GetParam().id).getNormalisableRange();
    // The step is zeroed on a copy, so snapping to the interval cannot move the midpoint; the
    // tolerance is 0.1% of the expected middle.
    auto unsnapped = range;
    unsnapped.interval = 0.0f;
    EXPECT_NEAR (unsnapped.convertFrom0to1 (0.5f), GetParam().middle, GetParam().middle * 1e-3) << GetParam().id;
}

// The ends of fast_eq0_f multiply to 400000, so the middle of its travel should be about 632.5 Hz.
INSTANTIATE_TEST_SUITE_P (SkewedRanges,
                          ParameterSkews,
                          testing::Values (SkewCase { "fast_ratio", std::sqrt (20.0f) },
                                           SkewCase { "fast_attack", 2.0f },
                                           SkewCase { "fast_release", std::sqrt (15000.0f) },
                                           SkewCase { "fast_rmswin", std::sqrt (1000.0f) },
                                           SkewCase { "fast_eq0_f", std::sqrt (400000.0f) },
                                           SkewCase { "fast_eq0_q", std::sqrt (2.0f) },
                                           SkewCase { "fast_mus_q", std::sqrt (10.0f) }));

TEST (ParameterLayout, NamesLabelsAndSparesFollowTheScheme)
{
    ParameterHost host;
    // EQ ids count from 0 while names count from 1, so eq0 is EQ1 and eq3 is EQ4; spare_07 is
    // named without the leading zero.
    EXPECT_EQ (parameter (host, "fast_eq0_f").getName (100), "Fast Comp EQ1 Freq");
    EXPECT_EQ (parameter (host, "clip_eq3_q").getName (100), "Clipper EQ4 Q");
    EXPECT_EQ (parameter (host, "spare_07").getName (100), "Spare 7");
    EXPECT_EQ (parameter (host, "out_ceiling").getName (100), "Output Ceiling (retired)");
    EXPECT_EQ (parameter (host, "fast_ratio").getLabel(), ":1");
    EXPECT_EQ (parameter (host, "fast_eq0_f").getLabel(), "Hz");
    EXPECT_EQ (parameter (host, "fast_blend").getLabel(), "");
}
} // namespace
