#include "EmphasisRun.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

// The kernels' helpers return vectors wider than the baseline ABI passes in registers, which GCC warns
// about (at the end of the file, where templates are instantiated). They are always inlined into a
// kernel compiled for their width, so no vector ever crosses a call.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace hx
{
namespace
{
    using Values2 = double __attribute__ ((vector_size (16)));
    using Values4 = double __attribute__ ((vector_size (32)));
    using Values8 = double __attribute__ ((vector_size (64)));
    using Masks2 = long long __attribute__ ((vector_size (16)));
    using Masks4 = long long __attribute__ ((vector_size (32)));
    using Masks8 = long long __attribute__ ((vector_size (64)));
    using Unsigned2 = unsigned long long __attribute__ ((vector_size (16)));
    using Unsigned4 = unsigned long long __attribute__ ((vector_size (32)));
    using Unsigned8 = unsigned long long __attribute__ ((vector_size (64)));

    template<int lanes> struct LaneTypes;
    template<> struct LaneTypes<2>
    {
        using Values = Values2;
        using Masks = Masks2;
        using Unsigned = Unsigned2;
    };
    template<> struct LaneTypes<4>
    {
        using Values = Values4;
        using Masks = Masks4;
        using Unsigned = Unsigned4;
    };
    template<> struct LaneTypes<8>
    {
        using Values = Values8;
        using Masks = Masks8;
        using Unsigned = Unsigned8;
    };

    // One kernel per instruction set. Neither wide target enables fma, and the file is compiled
    // without contraction (see source/CMakeLists.txt): a fused multiply-add rounds once where
    // Emphasis rounds twice, and every kernel must give the scalar sections' bits.
    namespace sse2
    {
        constexpr bool hasSigned64Compare = false; // SSE4.2 brought it

        /** The smaller of least and the state's magnitude, lane by lane; least where the state is NaN. */
        [[gnu::always_inline]] inline Values2 smallerMagnitude (const Values2& least, const Values2& state) noexcept
        {
            const auto magnitude = (Values2) ((Unsigned2) state & ~(1ULL << 63));
#if defined(__SSE2__)
            return _mm_min_pd (magnitude, least); // magnitude < least ? magnitude : least, in one instruction
#else
            return magnitude < least ? magnitude : least;
#endif
        }
#include "EmphasisRunKernel.h"

        void run (const ChannelSections* channels, int numChannels, int numSamples, bool inverse) noexcept
        {
            runSectionsWith<2> (channels, numChannels, numSamples, inverse);
        }
    } // namespace sse2

// The wide kernels are compiled through GCC's target pragmas; clang (the fuzzing build) knows them
// not and takes the SSE2 kernel alone, which gives the same bits.
#if (defined(__x86_64__) || defined(__i386__)) && ! defined(__clang__)
#pragma GCC push_options
#pragma GCC target("avx2")
    namespace avx2
    {
        constexpr bool hasSigned64Compare = true;

        [[gnu::always_inline]] inline Values4 smallerMagnitude (const Values4& least, const Values4& state) noexcept
        {
            return _mm256_min_pd ((Values4) ((Unsigned4) state & ~(1ULL << 63)), least);
        }
#include "EmphasisRunKernel.h"

        void run (const ChannelSections* channels, int numChannels, int numSamples, bool inverse) noexcept
        {
            runSectionsWith<4> (channels, numChannels, numSamples, inverse);
        }
    } // namespace avx2
#pragma GCC pop_options

// AVX-512 without the DQ and VL extensions turns the comparisons' masks back into vectors one lane
// at a time, so the kernel asks for the set every AVX-512 CPU since the first Xeon ones has.
#pragma GCC push_options
#pragma GCC target("avx512f,avx512dq,avx512vl,avx512bw,no-fma")
    namespace avx512
    {
        constexpr bool hasSigned64Compare = true;

        [[gnu::always_inline]] inline Values8 smallerMagnitude (const Values8& least, const Values8& state) noexcept
        {
            constexpr int smallerMagnitudeUnsigned = 0b1010; // select the smaller |a|, |b|; clear the sign
            return _mm512_range_pd (least, state, smallerMagnitudeUnsigned);
        }
#include "EmphasisRunKernel.h"

        void run (const ChannelSections* channels, int numChannels, int numSamples, bool inverse) noexcept
        {
            runSectionsWith<8> (channels, numChannels, numSamples, inverse);
        }
    } // namespace avx512
#pragma GCC pop_options

    std::array<SectionRunKernel, 3> listKernels() noexcept
    {
        __builtin_cpu_init(); // the feature tests below may run before the constructors that set it up
        const bool hasAvx512 = __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512dq") &&
                               __builtin_cpu_supports ("avx512vl") && __builtin_cpu_supports ("avx512bw");
        return {
            SectionRunKernel { "avx512", hasAvx512, avx512::run },
            SectionRunKernel { "avx2", __builtin_cpu_supports ("avx2") != 0, avx2::run },
            SectionRunKernel { "sse2", true, sse2::run },
        };
    }
#else
    std::array<SectionRunKernel, 1> listKernels() noexcept
    {
        return { SectionRunKernel { "baseline", true, sse2::run } };
    }
#endif

    std::span<const SectionRunKernel> kernels() noexcept
    {
        static const auto list = listKernels();
        return list;
    }

    SectionRun widestSupported() noexcept
    {
        const auto list = kernels();
        return std::find_if (list.begin(), list.end(), [] (const auto& kernel) { return kernel.isSupported; })->run;
    }

    // Chosen while the program starts, so that no audio callback pays for the choice.
    const SectionRun chosenKernel = widestSupported();
} // namespace

std::span<const SectionRunKernel> sectionRunKernels() noexcept
{
    return kernels();
}

void runSections (const ChannelSections* channels, int numChannels, int numSamples, bool inverse) noexcept
{
    chosenKernel (channels, numChannels, numSamples, inverse);
}
} // namespace hx
