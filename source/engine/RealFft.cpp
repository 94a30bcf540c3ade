#include "RealFft.h"

#include <cassert>
#include <cmath>

namespace hx
{
RealFft::RealFft (int order) : size (1 << order), half (size / 2)
{
    assert (order >= 2 && order <= 20);
    const auto n = static_cast<size_t> (half);
    reversed.resize (n);
    re.resize (n);
    im.resize (n);
    stageCos.resize (n);
    stageSin.resize (n);
    splitCos.resize (n);
    splitSin.resize (n);

    auto bits = 0;
    while ((1 << bits) < half)
        ++bits;
    for (int i = 0; i < half; ++i)
    {
        auto r = 0;
        for (int b = 0; b < bits; ++b)
            r |= ((i >> b) & 1) << (bits - 1 - b);
        reversed[static_cast<size_t> (i)] = r;
    }

    const auto pi = 3.14159265358979323846;
    for (int h = 1; h < half; h *= 2)
        for (int j = 0; j < h; ++j)
        {
            const auto angle = pi * j / h;
            stageCos[static_cast<size_t> (h + j)] = static_cast<float> (std::cos (angle));
            stageSin[static_cast<size_t> (h + j)] = static_cast<float> (-std::sin (angle));
        }
    for (int k = 0; k < half; ++k)
    {
        const auto angle = 2.0 * pi * k / size;
        splitCos[static_cast<size_t> (k)] = static_cast<float> (std::cos (angle));
        splitSin[static_cast<size_t> (k)] = static_cast<float> (std::sin (angle));
    }
}

void RealFft::complexTransform() noexcept
{
    auto* __restrict r = re.data();
    auto* __restrict i = im.data();

    // Half-size 1 and 2 together (twiddles 1, then 1 and -i): a radix-4 pass over groups of four.
    if (half >= 4)
    {
        for (int s = 0; s < half; s += 4)
        {
            const auto r0 = r[s] + r[s + 1], i0 = i[s] + i[s + 1];
            const auto r1 = r[s] - r[s + 1], i1 = i[s] - i[s + 1];
            const auto r2 = r[s + 2] + r[s + 3], i2 = i[s + 2] + i[s + 3];
            const auto r3 = r[s + 2] - r[s + 3], i3 = i[s + 2] - i[s + 3];
            // Index 3 is turned by -i: (r3 + i i3) (-i) = i3 - i r3.
            r[s] = r0 + r2;
            i[s] = i0 + i2;
            r[s + 2] = r0 - r2;
            i[s + 2] = i0 - i2;
            r[s + 1] = r1 + i3;
            i[s + 1] = i1 - r3;
            r[s + 3] = r1 - i3;
            i[s + 3] = i1 + r3;
        }
    }
    else // half == 2
    {
        const auto r0 = r[0], i0 = i[0];
        r[0] = r0 + r[1];
        i[0] = i0 + i[1];
        r[1] = r0 - r[1];
        i[1] = i0 - i[1];
        return;
    }

    const auto* __restrict wc = stageCos.data();
    const auto* __restrict ws = stageSin.data();
    for (int h = 4; h < half; h *= 2)
        for (int s = 0; s < half; s += 2 * h)
        {
            auto* __restrict ra = r + s;
            auto* __restrict ia = i + s;
            auto* __restrict rb = r + s + h;
            auto* __restrict ib = i + s + h;
            const auto* __restrict c = wc + h;
            const auto* __restrict sn = ws + h;
            for (int j = 0; j < h; ++j)
            {
                const auto tr = c[j] * rb[j] - sn[j] * ib[j];
                const auto ti = c[j] * ib[j] + sn[j] * rb[j];
                rb[j] = ra[j] - tr;
                ib[j] = ia[j] - ti;
                ra[j] += tr;
                ia[j] += ti;
            }
        }
}

void RealFft::magnitudes (const float* input, float* out) noexcept
{
    // Even samples as real parts, odd ones as imaginary parts, in bit-reversed order.
    for (int n = 0; n < half; ++n)
    {
        const auto to = static_cast<size_t> (reversed[static_cast<size_t> (n)]);
        re[to] = input[2 * n];
        im[to] = input[2 * n + 1];
    }
    complexTransform();

    // Z[k] = E[k] + i O[k], with E and O the transforms of the even and odd samples; then
    // X[k] = E[k] + e^(-2 pi i k / N) O[k], where E[k] = (Z[k] + conj Z[N/2 - k]) / 2 and
    // O[k] = (Z[k] - conj Z[N/2 - k]) / 2i.
    const auto* __restrict r = re.data();
    const auto* __restrict i = im.data();
    out[0] = std::abs (r[0] + i[0]);
    out[half] = std::abs (r[0] - i[0]);
    const auto* __restrict c = splitCos.data();
    const auto* __restrict sn = splitSin.data();
    for (int k = 1; k < half; ++k)
    {
        const auto a = r[k], b = i[k];
        const auto cr = r[half - k], d = i[half - k];
        const auto sumRe = a + cr, diffIm = b - d;
        const auto sumIm = b + d, diffRe = cr - a;
        const auto xr = 0.5f * (sumRe + c[k] * sumIm + sn[k] * diffRe);
        const auto xi = 0.5f * (diffIm + c[k] * diffRe - sn[k] * sumIm);
        out[k] = std::sqrt (xr * xr + xi * xi);
    }
}
} // namespace hx
