#pragma once

#include <juce_core/juce_core.h>

namespace hx::bench
{
/** Opens a folder in the system's file browser without waiting for it. On Linux it hands the folder
    to xdg-open; where there is none, or the folder does not exist, it does nothing and says so with
    false: no message, nothing on the console. Message thread; returns within milliseconds. */
bool showInFileBrowser (const juce::File& folder);
} // namespace hx::bench
