#include "FileBrowser.h"

#if JUCE_LINUX || JUCE_BSD
#include <unistd.h>
#endif

namespace hx::bench
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
    constexpr int launcherTimeoutMs = 2000;

    /** The program's file in the first directory of PATH that holds it as an executable. */
    juce::File findOnPath (const juce::String& program)
    {
        const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", {});
        for (const auto& directory : juce::StringArray::fromTokens (path, ":", {}))
        {
            if (! juce::File::isAbsolutePath (directory))
                continue;
            const auto candidate = juce::File (directory).getChildFile (program);
            if (candidate.existsAsFile() && access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
                return candidate;
        }
        return {};
    }
} // namespace

bool showInFileBrowser (const juce::File& folder)
{
    // The framework's own way goes through a shell command line (a folder name with a quote or a
    // dollar sign in it would be read as shell syntax), tries web browsers after xdg-open and prints
    // an error for each one missing.
    const auto opener = findOnPath ("xdg-open");
    if (! folder.isDirectory() || opener == juce::File())
        return false;

    // A shell starts the opener in the background and ends at once, so the opener (which may live as
    // long as the file browser it starts) is never a child of the host's to reap. The two paths
    // reach it as arguments, never parsed by the shell; the opener's output goes nowhere.
    juce::ChildProcess launcher;
    const juce::StringArray command { "/bin/sh",
                                      "-c",
                                      "\"$0\" \"$1\" >/dev/null 2>&1 &",
                                      opener.getFullPathName(),
                                      folder.getFullPathName() };
    if (! launcher.start (command, 0))
        return false;
    launcher.waitForProcessToFinish (launcherTimeoutMs);
    return true;
}
#else
bool showInFileBrowser (const juce::File& folder)
{
    return folder.isDirectory() && folder.startAsProcess();
}
#endif
} // namespace hx::bench
