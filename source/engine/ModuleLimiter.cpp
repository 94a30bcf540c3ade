#include "Module.h"

namespace hx
{
void Module::setUpLimiter (bool) noexcept {}
void Module::resetLimiter() noexcept {}
void Module::processLimiter (float* const*, int, int) noexcept {}
} // namespace hx
