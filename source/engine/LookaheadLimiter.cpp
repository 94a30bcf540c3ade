#include "LookaheadLimiter.h"

namespace hx
{
void LookaheadLimiter::prepare (int, int) {}
void LookaheadLimiter::setLookahead (int, int) noexcept {}
void LookaheadLimiter::reset() noexcept {}
void LookaheadLimiter::process (float, float) noexcept {}
} // namespace hx
