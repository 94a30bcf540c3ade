#include "ClipShaped.h"

namespace hx
{
double clipShaped (double x, ClipMode, double, double) noexcept
{
    return x;
}
} // namespace hx
