#pragma once

#include <vector>

namespace hx
{
/** The magnitudes of a real signal's discrete Fourier transform, for a power-of-two size N of 4 or
    more: X[k] = sum over n of x[n] e^(-2 pi i k n / N), for k = 0 .. N/2.

    A real signal's transform is symmetric, so the work is one complex transform of N/2 points: the
    even samples as the real parts and the odd ones as the imaginary parts, then a split step that
    separates the two halves' transforms and joins them with the twiddles of size N. The complex
    transform is an iterative radix-2 one on split real and imaginary arrays, its twiddles in a table
    per stage, so that a stage's inner loop reads everything in order (which the compiler vectorises).
    Twiddles are made in double and rounded once; everything else is float.

    Allocates only in the constructor; not thread-safe (one transform at a time per object). */
class RealFft
{
public:
    /** `order` is log2 of the size, from 2 (4 points) to 20. */
    explicit RealFft (int order);

    int getSize() const noexcept { return size; }

    /** Writes |X[k]| for k = 0 .. N/2 into `magnitudes` (N/2 + 1 values) from N real samples in
        `input`. The two may not overlap. */
    void magnitudes (const float* input, float* magnitudes) noexcept;

private:
    void complexTransform() noexcept;

    int size;                              // N
    int half;                              // N/2, the complex transform's size
    std::vector<int> reversed;             // bit-reversal permutation of N/2 indices
    std::vector<float> stageCos, stageSin; // per stage of half-size h, at [h + j]: e^(-i pi j / h)
    std::vector<float> splitCos, splitSin; // cos and sin of 2 pi k / N, k = 0 .. N/2 - 1
    std::vector<float> re, im;             // the complex transform's data
};
} // namespace hx
