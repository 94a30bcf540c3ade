#pragma once

namespace hx::test
{
/** How many windows on the X display (DISPLAY) carry this process's ID (_NET_WM_PID): the
    top-level windows that this process's JUCE copies have open, the host's and a loaded plug-in's
    alike. -1 when the display cannot be opened. */
int countProcessWindows();
} // namespace hx::test
