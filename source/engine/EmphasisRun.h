#pragma once

#include "Emphasis.h"

#include <span>

namespace hx
{
/** A chain of emphasis sections over a run of samples, in place, with the very result of calling
    each section's processForward (or processInverse) sample by sample in chain order.

    The sections run side by side in vector lanes, section s a sample behind section s - 1, so that
    their recursions overlap instead of every sample waiting on each section in turn. Each lane does
    the arithmetic of Emphasis in the same order and without fused multiply-adds, so every kernel
    gives the same bits as the scalar code. Kernels exist for two, four and eight doubles a vector;
    the widest the CPU runs is chosen once, when the program starts. Nothing allocated; audio thread. */
using SectionRun =
    void (*) (Emphasis* const* sections, int numSections, double* samples, int numSamples, bool inverse) noexcept;

struct SectionRunKernel
{
    const char* name;
    bool isSupported; // this CPU runs it
    SectionRun run;
};

/** Every kernel built in, widest first, whether or not this CPU runs it. */
std::span<const SectionRunKernel> sectionRunKernels() noexcept;

/** Runs the sections with the widest kernel this CPU runs. */
void runSections (Emphasis* const* sections, int numSections, double* samples, int numSamples, bool inverse) noexcept;
} // namespace hx
