#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace hx
{
inline double powerOfTen (double exponent) noexcept
{
    return std::pow (10.0, exponent);
}

inline double exponential (double x) noexcept
{
    return std::exp (x);
}

/** A function of one value that keeps its last answer. A block's gains ask the same question block
    after block while a setting stands still, and at small host blocks a pow or an exp costs more
    than the rest of a block's bookkeeping. The argument is compared bit for bit, so the answer is
    always exactly the function's. */
template<double (*function) (double)>
class Remembered
{
public:
    double operator() (double x) noexcept
    {
        if (std::bit_cast<std::uint64_t> (x) != std::bit_cast<std::uint64_t> (lastArgument))
        {
            lastArgument = x;
            lastAnswer = function (x);
        }
        return lastAnswer;
    }

private:
    double lastArgument = 0.0;
    double lastAnswer = function (0.0);
};

using RememberedPowerOfTen = Remembered<powerOfTen>;
using RememberedExponential = Remembered<exponential>;
} // namespace hx
