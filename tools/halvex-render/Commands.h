#pragma once

#include "Options.h"

namespace hx::render
{
/** Runs a parsed command line. Returns the process exit code; errors go to stderr as one line. */
int runCommand (const Options& options);
} // namespace hx::render
