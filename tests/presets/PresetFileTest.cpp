/*
 * Checks that reading preset files survives malformed input. Each parameterised case writes its
 * bytes into the bench home and applies the file on top of a factory preset that has one edit. The
 * test then expects either every value and the name left untouched, or a reset rack holding only
 * the valid settings. Helpers build a real saved preset, a crafted preset wrapping given PARAM
 * elements, and deeply nested text. The remaining tests call parsePresetText directly for
 * clamping, designPeak fallbacks, which child holds the parameter list, and values beyond float
 * range.
 */
#include "presets/PresetFile.h"
#include "PresetTestHome.h"
#include "support/NamedCases.h"

#include <gtest/gtest.h>

namespace
{
using hx::presets::Manager;
using hx::test::PrintTo;

/** A real preset file as the manager writes it, for the cases that spoil it. */
juce::String realPresetText()
{
    // Factory preset 20 is saved under the name Real through the manager and the written file is
    // read back, so the text is exactly what save produces; the save's error text is ignored.
    hx::test::PresetBench bench;
    bench.manager.loadFactory (20);
    juce::String error;
    bench.manager.save ("Real", error);
    return Manager::userFolder().getChildFile ("Real.hxpreset").loadFileAsString();
}

juce::String presetWithParams (const juce::String& params)
{
    // The root carries name Crafted and designPeak -8, and the given elements sit inside Halvex;
    // the cases that apply their valid part expect the current name to become Crafted.
    return "<?xml version=\"1.0\"?>\n<HXPRESET name=\"Crafted\" category=\"User\" designPeak=\"-8\" "
           "schemaVersion=\"1\">"
           "<Halvex>" +
           params + "</Halvex></HXPRESET>";
}

enum class Outcome
{
    unchanged,        // every parameter and the preset identity stay as they were
    appliesValidPart, // the rack resets and takes the valid settings; sat_drive = 3, sat_mix = 55 here
};

// The name feeds caseName for the generated test name; contents is a function, so each case builds
// its bytes inside the running test rather than when the suite is instantiated.
struct HostileFile
{
    std::string name;
    std::function<juce::MemoryBlock()> contents;
    Outcome outcome;
};

juce::MemoryBlock textBlock (const juce::String& text)
{
    // getNumBytesAsUTF8 excludes the terminating zero, so the block holds the text's bytes only.
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

juce::MemoryBlock nested (int depth)
{
    // Each level adds seven bytes ("<a>" plus "</a>"), so depth 100000 wraps one valid PARAM in
    // about 700000 bytes; that case still expects nothing to change.
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    text += "<PARAM id=\"sat_drive\" value=\"3\"/>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return { text.data(), text.size() };
}

// These two values are what the appliesValidPart branch checks: sat_drive 3 and sat_mix 55.
const juce::String validPart = "<PARAM id=\"sat_drive\" value=\"3\"/><PARAM id=\"sat_mix\" value=\"55\"/>";

class PresetFileRobustness : public testing::TestWithParam<HostileFile>
{
};

TEST_P (PresetFileRobustness, ChangesNothingOrOnlyWhatIsValid)
{
    hx::test::PresetBench bench;
    // Factory preset 7 gives the identity "Loud Kick" checked below, and sat_drive 17 differs from
    // the 3 of validPart, so an applied valid part would show.
    bench.manager.loadFactory (7);
    bench.setPlain ("sat_drive", 17.0f);
    const auto before = bench.values();

    const auto file = bench.home.getChildFile ("hostile.hxpreset");
    const auto contents = GetParam().contents();
    // Asserting the write keeps a failed write from passing as an unchanged rack.
    ASSERT_TRUE (file.replaceWithData (contents.getData(), contents.getSize()));
    bench.manager.applyUserFile (file);

    if (GetParam().outcome == Outcome::unchanged)
    {
        EXPECT_EQ (bench.values(), before);
        EXPECT_EQ (bench.manager.currentName(), "Loud Kick");
        return;
    }

    EXPECT_EQ (bench.manager.currentName(), "Crafted");
    EXPECT_FLOAT_EQ (bench.plain ("sat_drive"), 3.0f);
    EXPECT_FLOAT_EQ (bench.plain ("sat_mix"), 55.0f);
    // fast_ratio is named by no case, so a value equal to its default shows the rack was reset
    // before the file's settings went in.
    EXPECT_EQ (bench.parameter ("fast_ratio").getValue(), bench.parameter ("fast_ratio").getDefaultValue())
        << "everything else went back to its default";
}

INSTANTIATE_TEST_SUITE_P (
    MalformedFiles,
    PresetFileRobustness,
    testing::Values (
        HostileFile { "Empty", [] { return juce::MemoryBlock(); }, Outcome::unchanged },
        HostileFile { "NotXml", [] { return textBlock ("sat_drive=3\nthis is not a preset"); }, Outcome::unchanged },
        HostileFile { "Binary",
                      []
                      {
                          // 4096 bytes from a fixed seed of 7 make the same random content on
                          // every run.
                          juce::MemoryBlock block (4096);
                          juce::Random random (7);
                          random.fillBitsRandomly (block.getData(), block.getSize());
                          return block;
                      },
                      Outcome::unchanged },
        HostileFile { "Truncated",
                      []
                      {
                          const auto text = realPresetText();
                          // Half of a real preset cuts the document mid-way; the part before the
                          // cut must not be applied.
                          return textBlock (text.substring (0, text.length() / 2));
                      },
                      Outcome::unchanged },
        HostileFile { "NoParameterList",
                      [] { return textBlock ("<HXPRESET name=\"Crafted\" designPeak=\"-8\"/>"); },
                      Outcome::unchanged },
        HostileFile { "OnlyUnknownIds",
                      [] { return textBlock (presetWithParams ("<PARAM id=\"tape_wow\" value=\"3\"/>")); },
                      Outcome::unchanged },
        HostileFile { "OnlyExcludedIds",
                      [] { return textBlock (presetWithParams ("<PARAM id=\"in_gain\" value=\"3\"/>")); },
                      Outcome::unchanged },
        HostileFile { "DeeplyNested", [] { return nested (100000); }, Outcome::unchanged },
        HostileFile { "SelfReferencingEntity",
                      []
                      {
                          // The entity refers to itself, and the name attribute uses it; the valid
                          // part inside must still not be applied.
                          return textBlock ("<?xml version=\"1.0\"?><!DOCTYPE HXPRESET [<!ENTITY loop \"&loop;\">]>"
                                            "<HXPRESET name=\"&loop;\"><Halvex>" +
                                            validPart + "</Halvex></HXPRESET>");
                      },
                      Outcome::unchanged },
        HostileFile { "ExternalEntity",
                      []
                      {
                          // The DOCTYPE names an external SYSTEM identifier and the name uses an
                          // undefined entity &x; the file is refused as a whole despite its valid
                          // PARAMs.
                          return textBlock ("<!DOCTYPE HXPRESET SYSTEM \"/etc/passwd\"><HXPRESET name=\"&x;\"><Halvex>" +
                                            validPart + "</Halvex></HXPRESET>");
                      },
                      Outcome::unchanged },
        HostileFile { "Huge",
                      []
                      {
                          std::string params;
                          // Each PARAM is 33 bytes, so 40000 of them make about 1.3 MB of
                          // otherwise valid settings, and the case still expects nothing to
                          // change.
                          for (int i = 0; i < 40000; ++i)
                              params += "<PARAM id=\"sat_drive\" value=\"3\"/>";
                          return textBlock (presetWithParams (params));
                      },
                      Outcome::unchanged },
        HostileFile { "UnknownIdsBesideValidOnes",
                      [] { return textBlock (presetWithParams ("<PARAM id=\"tape_wow\" value=\"3\"/>" + validPart)); },
                      Outcome::appliesValidPart },
        HostileFile { "NonNumericValuesSkipped",
                      []
                      {
                          // The entries after validPart have a word, nan, an empty value, no
                          // value, no id, or a unit suffix; the expected 3 and 55 show each of
                          // them is skipped rather than overriding the earlier good values.
                          return textBlock (presetWithParams (
                              validPart +
                              "<PARAM id=\"sat_drive\" value=\"loud\"/><PARAM id=\"sat_mix\" value=\"nan\"/>"
                              "<PARAM id=\"sat_mix\" value=\"\"/><PARAM id=\"sat_mix\"/>"
                              "<PARAM value=\"1\"/><PARAM id=\"sat_drive\" value=\"12dB\"/>"));
                      },
                      Outcome::appliesValidPart },
        HostileFile { "AnyRootTag",
                      []
                      { return textBlock ("<SOMETHING name=\"Crafted\"><List>" + validPart + "</List></SOMETHING>"); },
                      Outcome::appliesValidPart }),
    hx::test::caseName<HostileFile>);

TEST (PresetFile, ValuesOutsideARangeAreClampedByTheParameter)
{
    hx::test::PresetBench bench;
    const auto file = bench.home.getChildFile ("wild.hxpreset");
    file.replaceWithText (presetWithParams ("<PARAM id=\"sat_drive\" value=\"1e9\"/>"
                                            "<PARAM id=\"sat_mix\" value=\"-500\"/>"
                                            "<PARAM id=\"sat_model\" value=\"99\"/>"));
    bench.manager.applyUserFile (file);
    // 1e9 lands on the top of sat_drive's range, -500 on sat_mix's floor of 0, and 99 on
    // sat_model's highest step, 8.
    EXPECT_EQ (bench.plain ("sat_drive"), bench.parameter ("sat_drive").getNormalisableRange().end);
    EXPECT_EQ (bench.plain ("sat_mix"), 0.0f);
    EXPECT_EQ (bench.plain ("sat_model"), 8.0f);
}

TEST (PresetFile, IdentityFallsBackToSafeValues)
{
    // A design peak that is not a number, or absurd, never reaches the input match as such.
    for (const auto& [attribute, expected] :
         std::vector<std::pair<const char*, float>> { { "designPeak=\"-14.5\"", -14.5f },
                                                      { "designPeak=\"deep\"", -10.0f },
                                                      { "designPeak=\"-1e30\"", -40.0f },
                                                      { "designPeak=\"12\"", 0.0f },
                                                      { "", -10.0f } })
    {
        // The root has no name and the list sits in an element called S; parsing still succeeds
        // with both settings, so neither tag is checked.
        const auto contents = hx::presets::parsePresetText (juce::String ("<HXPRESET ") + attribute + "><S>" +
                                                            validPart + "</S></HXPRESET>");
        ASSERT_TRUE (contents.has_value()) << attribute;
        // Traced values: -14.5 is kept, a word or a missing attribute gives -10, -1e30 is raised
        // to -40 and 12 is lowered to 0, so the kept range is -40 to 0.
        EXPECT_EQ (contents->designPeakDb, expected) << attribute;
        EXPECT_EQ (contents->settings.size(), 2u);
    }
}

TEST (PresetFile, TheParameterListIsTheLastChildWithChildren)
{
    // First and Second both hold a PARAM, while Empty and Trailing have no children; only Second's
    // single setting comes back, so earlier lists are not merged in.
    const auto contents = hx::presets::parsePresetText (
        "<HXPRESET><First><PARAM id=\"sat_drive\" value=\"1\"/></First><Empty/>"
        "<Second><PARAM id=\"sat_drive\" value=\"2\"/></Second><Trailing attribute=\"x\"/></HXPRESET>");
    ASSERT_TRUE (contents.has_value());
    ASSERT_EQ (contents->settings.size(), 1u);
    EXPECT_EQ (contents->settings[0].value, 2.0f);
}

// Found by fuzzing the reader: a number that is finite as a double became an infinite setting.
TEST (PresetFile, ValuesBeyondTheFloatRangeAreSkipped)
{
    // 1e300 fits a double but overflows a float; the entry is dropped rather than clamped, and
    // sat_mix alone remains.
    const auto contents = hx::presets::parsePresetText ("<HXPRESET name=\"x\"><Halvex><PARAM id=\"sat_drive\" "
                                                        "value=\"1e300\"/><PARAM id=\"sat_mix\" value=\"55\"/>"
                                                        "</Halvex></HXPRESET>");
    ASSERT_TRUE (contents.has_value());
    ASSERT_EQ (contents->settings.size(), 1u);
    EXPECT_EQ (contents->settings[0].id, "sat_mix");
}
} // namespace
