/*
 * Drives the command-line tool through the inherited run helper, then checks its exit code,
 * stdout, stderr and the files it leaves in the test folder. A table of bad requests checks that
 * each fails with a single error line and leaves out.wav untouched. The other tests cover the
 * channel count, rate and length of rendered WAVs, latency compensation, state save and load in
 * both formats, preset listing and loading, and that both formats report the same version.
 * nowTexts turns 'state load' output into a map from parameter ID to shown value, so the preset
 * tests can compare values by ID.
 */
#include "WavFiles.h"
#include "tools/ToolCommand.h"

#include <map>

namespace
{
// Fixture shared by every test here; it adds only the nowTexts parser to the inherited run, folder
// and bundle.
class RenderCommand : public hx::test::ToolCommand
{
protected:
    /** Each parameter's current text in a saved state, by ID, as 'state load' lists them. */
    std::map<juce::String, juce::String> nowTexts (const juce::String& stateFile) const
    {
        std::map<juce::String, juce::String> texts;
        // The exit code is not checked here; a failed load shows up as missing map entries, which
        // compare unequal in the callers.
        const auto result = run ({ "state", "load", stateFile });

        for (const auto& line : juce::StringArray::fromLines (result.out))
        {
            // Whitespace tokens are used only to find the ID, which is the second word;
            // removeEmptyStrings drops the empties left by runs of spaces in the aligned columns.
            auto words = juce::StringArray::fromTokens (line, false);
            words.removeEmptyStrings();
            // Lines with two words or fewer, such as blank lines, are skipped; if an ID appears
            // twice, the later line wins.
            if (words.size() > 2)
                texts[words[1]] = line.fromLastOccurrenceOf ("  now ", false, false);
        }
        return texts;
    }
};

// One bad invocation: name becomes the test-name suffix, args go to run unchanged, and message is
// matched as a substring of stderr.
struct ErrorCase
{
    const char* name;
    std::vector<const char*> args;
    const char* message; // part of the one-line error
};

class RenderCommandErrors : public RenderCommand, public testing::WithParamInterface<ErrorCase>
{
};

// Every bad request fails with one clear line on stderr, prints nothing else and leaves the output file
// as it was.
TEST_P (RenderCommandErrors, FailCleanlyAndKeepTheOutput)
{
    // not-audio.wav serves the NotAWav and foreign-state cases; out.wav gets text so the test can
    // prove no case replaced it.
    folder.getChildFile ("not-audio.wav").replaceWithText ("this is not a WAV file\n");
    folder.getChildFile ("out.wav").replaceWithText ("previous render");

    juce::StringArray args;
    for (const auto* arg : GetParam().args)
        args.add (arg);
    const auto result = run (args);

    EXPECT_NE (result.exitCode, 0);
    EXPECT_TRUE (result.err.startsWith ("halvex-render: error: ")) << result.err;
    EXPECT_TRUE (result.err.contains (GetParam().message)) << result.err;
    // trimEnd drops the trailing newline, so one message counts as one line rather than two.
    EXPECT_EQ (juce::StringArray::fromLines (result.err.trimEnd()).size(), 1) << result.err;
    EXPECT_EQ (result.out, "");
    EXPECT_EQ (folder.getChildFile ("out.wav").loadFileAsString(), "previous render");
    // Exactly two WAVs, not-audio.wav and out.wav, must remain; a leftover temporary file matching
    // *.wav would raise the count.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*.wav").size(), 2) << "no temporary file left";
}

// The lambda turns each ErrorCase name into the test's suffix, e.g.
// BadInput/RenderCommandErrors.FailCleanlyAndKeepTheOutput/UnknownParameter.
INSTANTIATE_TEST_SUITE_P (
    BadInput,
    RenderCommandErrors,
    testing::Values (
        ErrorCase { "UnknownParameter",
                    { "render", "out.wav", "--set", "sat_drvie=3" },
                    "unknown parameter ID 'sat_drvie'" },
        ErrorCase { "OutOfRange", { "render", "out.wav", "--set", "sat_drive=40" }, "out of range for sat_drive" },
        ErrorCase { "BadChoice", { "render", "out.wav", "--set", "latency_class=5" }, "latency_class takes a choice" },
        ErrorCase { "NotANumber", { "render", "out.wav", "--set", "sat_drive=loud" }, "takes a number" },
        ErrorCase { "MissingInput", { "render", "missing.wav", "out.wav" }, "no such file" },
        ErrorCase { "NotAWav", { "render", "not-audio.wav", "out.wav" }, "is not a WAV file" },
        ErrorCase { "UnknownOption", { "render", "out.wav", "--loud" }, "unknown option '--loud'" },
        ErrorCase { "UnknownCommand", { "mangle", "out.wav" }, "unknown command 'mangle'" },
        ErrorCase { "ScaleOutOfRange", { "snapshot", "out.png", "--scale", "9" }, "--scale must be a number" },
        ErrorCase { "UnknownPreset",
                    { "render", "out.wav", "--preset", "Tite Punch" },
                    "no preset named 'Tite Punch' (nearest: 'Kit Punch', 'Tight Punch')" },
        ErrorCase { "MissingStateFile",
                    { "render", "out.wav", "--state", "nope.state" },
                    "cannot read the state file" },
        // The plug-in ignores what is not its state; loading it must not pass for a load of defaults.
        ErrorCase { "RenderWithAForeignState",
                    { "render", "out.wav", "--state", "not-audio.wav" },
                    "not-audio.wav' holds no Halvex Saturation state" },
        ErrorCase { "LoadAForeignState", { "state", "load", "out.wav" }, "out.wav' holds no Halvex Saturation state" }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST_F (RenderCommand, ThreeChannelWavIsRefused)
{
    hx::render::Audio audio;
    // Three channels of 4800 silent samples; the writer accepts them, so the refusal must come
    // from the render command itself.
    audio.samples.setSize (3, 4800);
    audio.samples.clear();
    juce::String error;
    ASSERT_TRUE (hx::render::writeWavAtomically (folder.getChildFile ("three.wav"), audio, error)) << error;

    const auto result = run ({ "render", "three.wav", "out.wav" });
    EXPECT_NE (result.exitCode, 0);
    EXPECT_TRUE (result.err.contains ("only mono and stereo")) << result.err;
    // Nothing creates out.wav beforehand, so its absence shows the refused render wrote nothing.
    EXPECT_FALSE (folder.getChildFile ("out.wav").exists());
}

TEST_F (RenderCommand, RendersTheDemoAndAMonoFile)
{
    // Given only an output name, render produces the demo; the checks below expect a stereo file
    // at 44100 Hz, 4 × 44100 = 176400 samples long.
    auto result = run ({ "render", "demo.wav", "--rate", "44100", "--block", "300" });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_TRUE (result.out.contains ("latency:")) << result.out;

    juce::String error;
    const auto demo = hx::render::readWav (folder.getChildFile ("demo.wav"), error);
    ASSERT_TRUE (demo.has_value()) << error;
    EXPECT_EQ (demo->samples.getNumChannels(), 2);
    EXPECT_EQ (demo->sampleRate, 44100.0);
    EXPECT_EQ (demo->samples.getNumSamples(), 4 * 44100);

    hx::render::Audio mono;
    mono.sampleRate = 96000.0;
    mono.samples.makeCopyOf (demo->samples);
    // Keeping existing content, this trims the copy to its first channel and first 9600 samples,
    // 0.1 s at 96000 Hz.
    mono.samples.setSize (1, 9600, true);
    ASSERT_TRUE (hx::render::writeWavAtomically (folder.getChildFile ("mono.wav"), mono, error)) << error;

    result = run ({ "render", "mono.wav", "mono-out.wav", "--set", "sat_drive=6" });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    const auto out = hx::render::readWav (folder.getChildFile ("mono-out.wav"), error);
    ASSERT_TRUE (out.has_value()) << error;
    EXPECT_EQ (out->samples.getNumChannels(), 1);
    // The mono input comes back mono, with the same 9600 samples and 96000 Hz rate.
    EXPECT_EQ (out->samples.getNumSamples(), 9600);
    EXPECT_EQ (out->sampleRate, 96000.0);
}

// With every station bypassed the plug-in is a pure delay (the limiter's lookahead), which the tool
// compensates: the output file lines up with the input sample for sample.
TEST_F (RenderCommand, OutputIsAlignedWithTheInput)
{
    hx::render::Audio input;
    input.sampleRate = 48000.0;
    input.samples.setSize (2, 20000);
    // A fixed seed makes the noise the same on every run; the values lie in [-0.5, 0.5).
    juce::Random random { 7 };
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < input.samples.getNumSamples(); ++i)
            input.samples.setSample (channel, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));
    juce::String error;
    ASSERT_TRUE (hx::render::writeWavAtomically (folder.getChildFile ("noise.wav"), input, error)) << error;

    juce::StringArray args { "render", "noise.wav",         "aligned.wav", "--set", "autogain_mode=Off",
                             "--set",  "latency_class=Live" };
    // Bypasses all six stations; with autogain off as well, only the delay remains between input
    // and output.
    for (const auto* prefix : { "fast", "slow", "up", "sat", "lim", "clip" })
        args.addArray ({ "--set", juce::String (prefix) + "_bypass=1" });
    const auto result = run (args);
    ASSERT_EQ (result.exitCode, 0) << result.err;
    // The tool reports 72 samples of latency, yet the loop below expects no shift, so the output
    // must be trimmed by those 72 samples.
    EXPECT_TRUE (result.out.contains ("latency: 72 samples")) << result.out;

    const auto output = hx::render::readWav (folder.getChildFile ("aligned.wav"), error);
    ASSERT_TRUE (output.has_value()) << error;
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < input.samples.getNumSamples(); ++i)
            ASSERT_EQ (output->samples.getSample (channel, i), input.samples.getSample (channel, i))
                << "channel " << channel << ", sample " << i;
}

// A WAV is no state either: nothing is listed as loaded and nothing is rendered.
TEST_F (RenderCommand, AWavGivenAsStateLoadsNothing)
{
    hx::render::Audio audio;
    audio.samples.setSize (2, 4800);
    audio.samples.clear();
    juce::String error;
    ASSERT_TRUE (hx::render::writeWavAtomically (folder.getChildFile ("take.wav"), audio, error)) << error;

    // Covers both ways a file is taken as state: loading it directly, and passing it to render
    // with --state.
    for (const auto& args : { juce::StringArray { "state", "load", "take.wav" },
                              juce::StringArray { "render", "take.wav", "out.wav", "--state", "take.wav" } })
    {
        const auto result = run (args);
        EXPECT_NE (result.exitCode, 0) << args.joinIntoString (" ");
        EXPECT_TRUE (result.err.contains ("take.wav' holds no Halvex Saturation state")) << result.err;
        EXPECT_EQ (result.out, "") << args.joinIntoString (" ");
    }
    // The render form must not create out.wav either.
    EXPECT_FALSE (folder.getChildFile ("out.wav").exists());
}

TEST_F (RenderCommand, StateSavedWithSettingsLoadsBack)
{
    auto result = run ({ "state", "save", "my.state", "--set", "sat_drive=7.5", "--set", "lim_model=Punch" });
    ASSERT_EQ (result.exitCode, 0) << result.err;

    result = run ({ "state", "load", "my.state" });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    const auto lines = juce::StringArray::fromLines (result.out);
    // Indices 160 and 208 depend on the listing's parameter order; adding or reordering parameters
    // moves these lines.
    EXPECT_TRUE (lines[160].contains ("sat_drive") && lines[160].contains ("now 7.5 dB")) << lines[160];
    EXPECT_TRUE (lines[208].contains ("lim_model") && lines[208].contains ("now Punch")) << lines[208];
}

// An LV2 plug-in takes the host's settings, and reports a restored state's values, only with a block:
// what the tool saves must hold the settings, and what it lists must be the plug-in's values.
TEST_F (RenderCommand, Lv2StateSavedWithSettingsLoadsBack)
{
    // Must be set before the LV2 runs below.
    bundle = HX_LV2_BUNDLE_PATH;
    auto result =
        run ({ "state", "save", "my.state", "--format", "lv2", "--set", "sat_drive=7.5", "--set", "lim_model=Punch" });
    ASSERT_EQ (result.exitCode, 0) << result.err;

    result = run ({ "state", "load", "my.state", "--format", "lv2" });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    const auto lines = juce::StringArray::fromLines (result.out);
    // Unlike the VST3 check, no " dB" unit is required after the value here.
    EXPECT_TRUE (lines[160].contains ("sat_drive") && lines[160].contains ("now 7.5")) << lines[160];
    EXPECT_TRUE (lines[208].contains ("lim_model") && lines[208].contains ("now Punch")) << lines[208];
}

TEST_F (RenderCommand, PresetsAreListedAndLoadedByName)
{
    const auto presetFolder = folder.getChildFile ("Documents/Halvex Saturation/Presets");
    ASSERT_TRUE (presetFolder.createDirectory());
    // The file sets in_gain to 9; the user.state check below shows the preset does not carry that
    // value through.
    presetFolder.getChildFile ("My Bus.hxpreset")
        .replaceWithText ("<HXPRESET name=\"My Bus\" designPeak=\"-14\"><Halvex>"
                          "<PARAM id=\"sat_drive\" value=\"5.5\"/><PARAM id=\"in_gain\" value=\"9\"/>"
                          "</Halvex></HXPRESET>");

    auto result = run ({ "presets" });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    const auto lines = juce::StringArray::fromLines (result.out.trimEnd());
    // 137 lines: the factory presets fill indices 0 to 135, and the one user preset, My Bus, comes
    // last at index 136.
    ASSERT_EQ (lines.size(), 137);
    EXPECT_TRUE (lines[0].startsWith ("Tight Punch") && lines[0].contains ("Kick") && lines[0].contains ("-6.0 dBFS"))
        << lines[0];
    // "-14.0" is the file's designPeak="-14" shown with one decimal place.
    EXPECT_TRUE (lines[136].startsWith ("My Bus") && lines[136].contains ("User") && lines[136].contains ("-14.0"))
        << lines[136];

    // A factory preset, then a --set on top; the session's input trim is no part of a preset.
    result = run ({ "state", "save", "factory.state", "--preset", "bus clean ceiling", "--set", "in_gain=3" });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    // The preset name is given in lower case here yet loads, so name lookup ignores case.
    auto values = nowTexts ("factory.state");
    EXPECT_EQ (values["lim_ceiling"], "-8.0 dB");
    EXPECT_EQ (values["lim_look"], "4.00 ms");
    EXPECT_EQ (values["sat_bypass"], "On");
    EXPECT_EQ (values["sat_drive"], "0.0 dB");
    // in_gain shows the --set value of 3.0 dB, applied after the preset.
    EXPECT_EQ (values["in_gain"], "3.0 dB");

    // A user preset resets what it does not name, and never brings the session's parameters along.
    result = run ({ "state", "save", "user.state", "--preset", "My Bus", "--set", "in_gain=-2" });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    values = nowTexts ("user.state");
    EXPECT_EQ (values["sat_drive"], "5.5 dB");
    // -1.0 dB is what lim_ceiling shows when My Bus leaves it unnamed, unlike the -8.0 dB the
    // factory preset set above.
    EXPECT_EQ (values["lim_ceiling"], "-1.0 dB");
    // -2.0 dB comes from --set, not the 9 stored in the preset file.
    EXPECT_EQ (values["in_gain"], "-2.0 dB");
}

// Both formats name the same release; JUCE's LV2 hosting leaves it out, the bundle's description has it.
TEST_F (RenderCommand, InfoNamesTheSameReleaseInBothFormats)
{
    // Returns the trimmed text after the first colon of the first "version:" line, or an empty
    // string if there is none.
    const auto versionLine = [] (const hx::test::ToolRun& result)
    {
        for (const auto& line : juce::StringArray::fromLines (result.out))
            if (line.startsWith ("version:"))
                return line.fromFirstOccurrenceOf (":", false, false).trim();
        return juce::String();
    };

    const auto vst3 = run ({ "info" });
    // Every run after this goes to the LV2 bundle; the VST3 info must therefore be captured first.
    bundle = HX_LV2_BUNDLE_PATH;
    const auto lv2 = run ({ "info", "--format", "lv2" });
    ASSERT_EQ (vst3.exitCode, 0) << vst3.err;
    ASSERT_EQ (lv2.exitCode, 0) << lv2.err;
    // Digits and dots only, with at least one dot; the contains check also rules out an empty
    // version, which would pass containsOnly alone.
    EXPECT_TRUE (versionLine (vst3).containsOnly ("0123456789.") && versionLine (vst3).contains (".")) << vst3.out;
    EXPECT_EQ (versionLine (lv2), versionLine (vst3)) << lv2.out;
}
} // namespace
