#include "Emphasis.h"

#include <algorithm>
#include <complex>
#include <numbers>

namespace hx
{
namespace
{
    constexpr double maxGainDb = 30.0;
    constexpr double minFreqHz = 10.0;
    // The prewarped integrator gain tan(π·f/fs) has its pole at Nyquist; stopping at 0.45·fs keeps it
    // below tan(0.45π) ≈ 6.3, where the coefficients are still well conditioned.
    constexpr double maxFreqFraction = 0.45;
    constexpr double minQ = 0.1;
    constexpr double maxQ = 60.0;
    constexpr double responseFloor = 1e-9; // −180 dB
} // namespace

void Emphasis::setParams (Type newType, double freqHz, double gainDb, double q, double sampleRate)
{
    const bool usesGain = newType == Bell || newType == LowShelf || newType == HighShelf;
    const bool isFilter = usesGain || newType == HighPass || newType == LowPass;
    const bool hasUsableSettings = std::isfinite (freqHz) && std::isfinite (q) &&
                                   (! usesGain || std::isfinite (gainDb)) && std::isfinite (sampleRate) &&
                                   sampleRate > 0.0;

    if (! isFilter || ! hasUsableSettings)
    {
        type = Off;
        a1 = a2 = a3 = 0.0;
        m0 = 1.0;
        m1 = m2 = 0.0;
        directGain = 1.0;
        deriveSampleForm();
        return;
    }

    type = newType;

    // The square root of the linear gain, as in the usual bell and shelf prototypes: a bell peaks at
    // rootGain², a shelf's plateau is rootGain² and its corner sits where the gain is rootGain.
    const auto rootGain = usesGain ? std::pow (10.0, std::clamp (gainDb, -maxGainDb, maxGainDb) / 40.0) : 1.0;
    const auto cutoffHz = freqHz < minFreqHz ? minFreqHz : std::min (freqHz, maxFreqFraction * sampleRate);
    auto g = std::tan (std::numbers::pi * cutoffHz / sampleRate); // bilinear prewarp: exact at the cutoff
    const auto qClamped = std::clamp (q, minQ, maxQ);
    auto k = 1.0 / qClamped;

    switch (newType)
    {
        case Bell:
            // Damping shrinks as the gain grows, so that the bell keeps its width in dB on either
            // side; a cut is then the exact reciprocal of the boost of the same size.
            k = 1.0 / (qClamped * rootGain);
            m0 = 1.0;
            m1 = k * (rootGain * rootGain - 1.0);
            m2 = 0.0;
            break;
        case LowShelf:
            g /= std::sqrt (rootGain);
            m0 = 1.0;
            m1 = k * (rootGain - 1.0);
            m2 = rootGain * rootGain - 1.0;
            break;
        case HighShelf:
            g *= std::sqrt (rootGain);
            m0 = rootGain * rootGain;
            m1 = k * rootGain * (1.0 - rootGain);
            m2 = 1.0 - rootGain * rootGain;
            break;
        case HighPass:
            m0 = 1.0;
            m1 = -k;
            m2 = -1.0;
            break;
        case LowPass:
        default:
            m0 = 0.0;
            m1 = 0.0;
            m2 = 1.0;
            break;
    }

    a1 = 1.0 / (1.0 + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
    directGain = m0 + m1 * a2 + m2 * a3;
    deriveSampleForm();
}

void Emphasis::deriveSampleForm() noexcept
{
    stateWeight1 = m1 * a1 + m2 * a2;
    stateWeight2 = m2 * (1.0 - a3) - m1 * a2;
    twoA1MinusOne = 2.0 * a1 - 1.0;
    twoA2 = 2.0 * a2;
    twoA3 = 2.0 * a3;
    inverseDirectGain = 1.0 / directGain;
}

double Emphasis::magnitudeDb (double freqHz, double sampleRate) const
{
    if (type == Off)
        return 0.0;

    const auto g = warpedCutoff();
    const auto k = damping();

    // The analogue prototype H(s) = m0 + m1·g·s / D + m2·g² / D with D = s² + k·g·s + g², under the
    // bilinear map s = (1 − z⁻¹) / (1 + z⁻¹). Numerator and denominator are multiplied by (1 + z⁻¹)²
    // so that the response stays finite at Nyquist, where 1 + z⁻¹ is zero.
    const auto zInverse = std::polar (1.0, -2.0 * std::numbers::pi * freqHz / sampleRate);
    const auto difference = 1.0 - zInverse;
    const auto sum = 1.0 + zInverse;
    const auto denominator = difference * difference + k * g * difference * sum + g * g * sum * sum;
    const auto response = m0 + (m1 * g * difference * sum + m2 * g * g * sum * sum) / denominator;
    return 20.0 * std::log10 (std::max (std::abs (response), responseFloor));
}

double Emphasis::powerGain (double w) const noexcept
{
    if (type == Off)
        return 1.0;

    // H = m0 + (m1·g·s + m2·g²) / D with D = s² + k·g·s + g², at s = j·w (see magnitudeDb).
    const auto g = warpedCutoff();
    const auto realDenominator = g * g - w * w;
    const auto imagDenominator = damping() * g * w;
    const auto realNumerator = m0 * realDenominator + m2 * g * g;
    const auto imagNumerator = m0 * imagDenominator + m1 * g * w;
    return (realNumerator * realNumerator + imagNumerator * imagNumerator) /
           std::max (realDenominator * realDenominator + imagDenominator * imagDenominator,
                     std::numeric_limits<double>::min());
}

Emphasis::PowerRange Emphasis::powerRange() const noexcept
{
    PowerRange range;
    if (type == Off)
        return range;

    // powerGain as a ratio of two quadratics in u = w²: (a·u² + b·u + c) / (u² + d·u + e).
    const auto g2 = warpedCutoff() * warpedCutoff();
    const auto k = damping();
    const auto atZero = m0 + m2;
    const auto bandWeight = m0 * k + m1;
    const auto a = m0 * m0;
    const auto b = g2 * (bandWeight * bandWeight - 2.0 * m0 * atZero);
    const auto c = atZero * atZero * g2 * g2;
    const auto d = g2 * (k * k - 2.0);
    const auto e = g2 * g2;

    range.least = range.most = a; // w towards infinity: Nyquist
    const auto include = [&range] (double power)
    {
        range.least = std::min (range.least, power);
        range.most = std::max (range.most, power);
    };
    include (atZero * atZero); // w = 0: DC

    // It turns where the derivative's numerator (a·d − b)·u² + 2·(a·e − c)·u + (b·e − c·d) is zero.
    const auto qa = a * d - b;
    const auto qb = 2.0 * (a * e - c);
    const auto qc = b * e - c * d;
    std::array<double, 2> roots {};
    if (qa != 0.0)
    {
        const auto discriminant = qb * qb - 4.0 * qa * qc;
        if (discriminant >= 0.0)
        {
            // The form that loses no precision to cancellation: q = −(qb ± √disc) / 2, roots q/qa, qc/q.
            const auto q = -0.5 * (qb + std::copysign (std::sqrt (discriminant), qb));
            roots = { q / qa, q != 0.0 ? qc / q : 0.0 };
        }
    }
    else if (qb != 0.0)
        roots[0] = -qc / qb;

    auto turns = 0;
    for (const auto u : roots)
        if (u > 0.0 && std::isfinite (u))
        {
            include ((a * u * u + b * u + c) / (u * u + d * u + e));
            range.turns[static_cast<size_t> (turns++)] = std::sqrt (u);
        }
    return range;
}
} // namespace hx
