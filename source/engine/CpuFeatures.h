#pragma once

namespace hx
{
/** True where the processor and the system run AVX. Asked once, during static initialisation, never on
    the audio thread. Loops compiled for AVX with __attribute__ ((target ("avx"))) run only where this
    holds; FMA is never enabled that way, so every multiply and add rounds as in the plain build and
    the wider loops give the same bits. */
inline const bool cpuHasAvx = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx") != 0;
}();
} // namespace hx
