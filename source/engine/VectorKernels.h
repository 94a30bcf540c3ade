#pragma once

namespace hx
{
/** Which vector kernels the compressors' run loops take: the widest the CPU offers (the default,
    chosen at start-up) or the SSE2 baseline every x86-64 machine has. Both give the same samples bit
    for bit; tests switch to the baseline to hold the two to that. Call it while no audio runs. (The
    emphasis kernels are listed for tests by sectionRunKernels; the taps, crest followers and Silk
    choose theirs from cpuHasAvx.) */
enum class VectorKernels
{
    widest,
    baseline
};

void useVectorKernels (VectorKernels kernels) noexcept;
} // namespace hx
