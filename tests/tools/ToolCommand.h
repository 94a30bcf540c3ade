#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstdlib>
#include <sys/wait.h>

namespace hx::test
{
struct ToolRun
{
    int exitCode = -1;
    juce::String out, err;
};

/** Runs the built halvex-render on the built VST3 bundle (or the one `bundle` names) in a scratch
    folder of its own, which is also its HOME (user presets are looked for under it); the folder goes
    after the test. */
class ToolCommand : public testing::Test
{
protected:
    void SetUp() override
    {
        // ctest runs tests of this program in parallel processes: each folder name is unique.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("halvex-render-test-" + juce::Uuid().toString());
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override { folder.deleteRecursively(); }

    static juce::String quoted (const juce::String& arg) { return "'" + arg.replace ("'", "'\\''") + "'"; }

    /** `environment` goes before the tool on the shell's command line, e.g. "env -u DISPLAY". */
    ToolRun run (const juce::StringArray& args, const juce::String& environment = {}) const
    {
        juce::String command = "cd " + quoted (folder.getFullPathName()) + " && " + environment +
                               " HOME=" + quoted (folder.getFullPathName()) + " " + quoted (HX_RENDER_TOOL) +
                               " --plugin " + quoted (bundle);
        for (const auto& arg : args)
            command << " " << quoted (arg);
        command << " > stdout.txt 2> stderr.txt";

        ToolRun result;
        const auto status = std::system (command.toRawUTF8());
        result.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
        result.out = folder.getChildFile ("stdout.txt").loadFileAsString();
        result.err = folder.getChildFile ("stderr.txt").loadFileAsString();
        return result;
    }

    juce::File folder;
    juce::String bundle = HX_VST3_BUNDLE_PATH;
};
} // namespace hx::test
