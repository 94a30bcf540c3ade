#pragma once

#include "Options.h"

namespace hx::render
{
/** 'snapshot OUT.png': plays a second of the demo through the plug-in, opens the plug-in's own
    editor as a host does, lets its timers run, clicks each --click point in it (waiting for it to
    settle after each) and writes what the window shows to a PNG at the --scale pixel density.
    Needs an X display. Returns the exit code. */
int snapshot (const Options& options);
} // namespace hx::render
