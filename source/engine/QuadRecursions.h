#pragma once

#include "FastMathLanes.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>

// Four-lane vectors pass only between functions forced inline into callers compiled for AVX2, so
// the calling convention GCC warns about (it differs with and without AVX) never comes into play.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace hx
{
/** Steps for loops over runs of samples in vectors of doubles (two lanes, or four in code compiled
    for AVX2), and first-order recursions taken four samples at a time: y = a·y + (1 − a)·x (a
    smoother) and h = bound (r, a·h + (1 − a)·r) (a hold that follows rises, or falls, at once).

    Sample by sample, each recursion step waits on the one before (a multiply, an add, a bound).
    Here, within four samples each sample's share of the ones before it is summed in two shifts (a
    prefix scan), so that only one multiply, add and bound per four wait on the four before. The
    sums are associated differently from one sample after another: results differ in the last bits
    of a double. The four are one AVX2 vector or two SSE2 ones, with the same operations on every
    sample, so both widths give the same bits.

    Everything is forced inline, so that a caller compiled for AVX2 gets it in AVX2. Pure functions. */
template<typename Lanes> struct QuadRecursions
{
    static constexpr int lanesPerVector = fastmath::laneCount<Lanes>;
    using Bits = fastmath::BitLanes<Lanes>;

    [[gnu::always_inline]] static Lanes splat (double value) noexcept { return fastmath::broadcast<Lanes> (value); }

    [[gnu::always_inline]] static Lanes load (const double* samples) noexcept
    {
        Lanes values;
        std::memcpy (&values, samples, sizeof values);
        return values;
    }

    [[gnu::always_inline]] static void store (double* samples, Lanes values) noexcept
    {
        std::memcpy (samples, &values, sizeof values);
    }

    /** The larger of a and b lane by lane where upper, else the smaller. */
    template<bool upper> [[gnu::always_inline]] static Lanes bound (Lanes a, Lanes b) noexcept
    {
        if constexpr (upper)
            return a < b ? b : a;
        else
            return b < a ? b : a;
    }

    /** The largest of start and x[0 .. length). */
    [[gnu::always_inline]] static double largest (const double* x, int length, double start) noexcept
    {
        auto most = splat (start);
        auto i = 0;
        for (; i + lanesPerVector <= length; i += lanesPerVector)
            most = bound<true> (most, load (x + i));
        auto result = start;
        for (int lane = 0; lane < lanesPerVector; ++lane)
            result = std::max (result, most[lane]);
        for (; i < length; ++i)
            result = std::max (result, x[i]);
        return result;
    }

    // Four samples: one AVX2 vector or two SSE2 ones.
    static constexpr int quadParts = 4 / lanesPerVector;
    using Quad = std::array<Lanes, quadParts>;

    [[gnu::always_inline]] static Quad loadQuad (const double* samples) noexcept
    {
        Quad quad;
        for (int part = 0; part < quadParts; ++part)
            quad[part] = load (samples + part * lanesPerVector);
        return quad;
    }

    [[gnu::always_inline]] static void storeQuad (double* samples, const Quad& quad) noexcept
    {
        for (int part = 0; part < quadParts; ++part)
            store (samples + part * lanesPerVector, quad[part]);
    }

    [[gnu::always_inline]] static Quad quadOf (double value) noexcept
    {
        Quad quad;
        quad.fill (splat (value));
        return quad;
    }

    /** a·x + b, sample by sample. */
    [[gnu::always_inline]] static Quad scaledSum (const Quad& a, const Quad& x, const Quad& b) noexcept
    {
        Quad sum;
        for (int part = 0; part < quadParts; ++part)
            sum[part] = a[part] * x[part] + b[part];
        return sum;
    }

    [[gnu::always_inline]] static Quad scaled (double a, const Quad& x) noexcept
    {
        Quad product;
        for (int part = 0; part < quadParts; ++part)
            product[part] = a * x[part];
        return product;
    }

    template<bool upper> [[gnu::always_inline]] static Quad bound (const Quad& a, const Quad& b) noexcept
    {
        Quad result;
        for (int part = 0; part < quadParts; ++part)
            result[part] = bound<upper> (a[part], b[part]);
        return result;
    }

    /** x with every sample below floor in magnitude an exact zero. */
    [[gnu::always_inline]] static Quad flushedBelow (const Quad& x, double floor) noexcept
    {
        Quad result;
        for (int part = 0; part < quadParts; ++part)
            result[part] = magnitude (x[part]) < floor ? splat (0.0) : x[part];
        return result;
    }

    /** The samples moved up by shift places (1 or 2), the lowest filled with fill. */
    template<int shift> [[gnu::always_inline]] static Quad shiftedUp (const Quad& x, double fill) noexcept
    {
        const auto fills = splat (fill);
        if constexpr (lanesPerVector == 4 && shift == 1)
            return { __builtin_shufflevector (x[0], fills, 4, 0, 1, 2) };
        else if constexpr (lanesPerVector == 4)
            return { __builtin_shufflevector (x[0], fills, 4, 5, 0, 1) };
        else if constexpr (shift == 1)
            return { __builtin_shufflevector (x[0], fills, 2, 0), __builtin_shufflevector (x[1], x[0], 3, 0) };
        else
            return { fills, x[0] };
    }

    /** The fourth sample in every lane: a recursion's state carried to the next four. */
    [[gnu::always_inline]] static Quad fourthEverywhere (const Quad& x) noexcept
    {
        if constexpr (lanesPerVector == 4)
            return { __builtin_shufflevector (x[0], x[0], 3, 3, 3, 3) };
        else
        {
            const auto fourth = __builtin_shufflevector (x[1], x[1], 1, 1);
            return { fourth, fourth };
        }
    }

    /** The sample of x that is a run's last: the state a recursion leaves. */
    [[gnu::always_inline]] static double lastOfRun (const Quad& x, int runLength) noexcept
    {
        std::array<double, 4> values;
        std::memcpy (values.data(), x.data(), sizeof values);
        return values[static_cast<size_t> ((runLength - 1) % 4)];
    }

    /** A recursion's coefficient a as the steps need it: a and a² for the shifts, and a¹ … a⁴ for
        the state carried into each of the four. */
    struct Coefficient
    {
        [[gnu::always_inline]] explicit Coefficient (double a) noexcept :
            value (a), single (quadOf (a)), squared (quadOf (a * a))
        {
            std::array<double, 4> ascending;
            auto power = a;
            for (auto& each : ascending)
            {
                each = power;
                power *= a;
            }
            std::memcpy (powers.data(), ascending.data(), sizeof ascending);
        }

        double value;
        Quad single, squared, powers;
    };

    /** For y_n = a·y_(n−1) + b_n: per sample, the sum of its own and the earlier samples' b,
        weighted by powers of a, so that the j-th sample's y is a^(j+1)·y_before + that sum. */
    [[gnu::always_inline]] static Quad linearSums (Quad b, const Coefficient& a) noexcept
    {
        b = scaledSum (a.single, shiftedUp<1> (b, 0.0), b);
        return scaledSum (a.squared, shiftedUp<2> (b, 0.0), b);
    }

    /** y_n = a·y_(n−1) + (1 − a)·x_n over four samples, from y carried in every lane. */
    [[gnu::always_inline]] static Quad smoothed (const Quad& x, const Coefficient& a, const Quad& carried) noexcept
    {
        return scaledSum (a.powers, carried, linearSums (scaled (1.0 - a.value, x), a));
    }

    /** h_n = bound (r_n, a·h_(n−1) + (1 − a)·r_n), bound the larger (the hold of a reduction) or the
        smaller (the rise of an upward gain), over four samples from h carried in every lane. The
        j-th sample's h is bound (A_j, a^(j+1)·h_before + B_j): the samples' steps composed in two
        shifts. */
    template<bool upper>
    [[gnu::always_inline]] static Quad bounded (const Quad& r, const Coefficient& a, const Quad& carried) noexcept
    {
        constexpr auto none = upper ? std::numeric_limits<double>::lowest() : std::numeric_limits<double>::max();
        auto bounds = r;
        auto sums = scaled (1.0 - a.value, r);
        bounds = bound<upper> (bounds, scaledSum (a.single, shiftedUp<1> (bounds, none), sums));
        sums = scaledSum (a.single, shiftedUp<1> (sums, 0.0), sums);
        bounds = bound<upper> (bounds, scaledSum (a.squared, shiftedUp<2> (bounds, none), sums));
        sums = scaledSum (a.squared, shiftedUp<2> (sums, 0.0), sums);
        return bound<upper> (bounds, scaledSum (a.powers, carried, sums));
    }

    [[gnu::always_inline]] static Lanes magnitude (Lanes x) noexcept
    {
        constexpr auto signBit = static_cast<std::int64_t> (1ULL << 63);
        return (Lanes) ((Bits) x & ~signBit);
    }
};
} // namespace hx

#pragma GCC diagnostic pop
