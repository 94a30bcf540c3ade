#pragma once

#include "Emphasis.h"

#include <span>

namespace hx
{
/** One channel's chain of emphasis sections, in order, and the run of samples it works in place. */
struct ChannelSections
{
    Emphasis* const* sections;
    int numSections;
    double* samples;
};

/** The chains run side by side in one call: a stereo pair's two channels. */
constexpr int maxRunChannels = 2;

/** Chains of emphasis sections (one or two channels, each over its own run of numSamples samples),
    in place, with the very result of calling each section's processForward (or processInverse)
    sample by sample in chain order.

    The sections run side by side in vector lanes, section s a sample behind section s - 1 of its
    channel, so that their recursions overlap instead of every sample waiting on each section in
    turn; two channels share the vectors, which leaves fewer lanes idle and pays for a run's start
    and end once. Each lane does the arithmetic of Emphasis in the same order and without fused
    multiply-adds, so every kernel gives the same bits as the scalar code. Kernels exist for two,
    four and eight doubles a vector; the widest the CPU runs is chosen once, when the program
    starts. Nothing allocated; audio thread. */
using SectionRun = void (*) (const ChannelSections* channels, int numChannels, int numSamples, bool inverse) noexcept;

struct SectionRunKernel
{
    const char* name;
    bool isSupported; // this CPU runs it
    SectionRun run;
};

/** Every kernel built in, widest first, whether or not this CPU runs it. */
std::span<const SectionRunKernel> sectionRunKernels() noexcept;

/** Runs the chains with the widest kernel this CPU runs. */
void runSections (const ChannelSections* channels, int numChannels, int numSamples, bool inverse) noexcept;
} // namespace hx
