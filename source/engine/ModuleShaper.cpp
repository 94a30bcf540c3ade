#include "Module.h"

namespace hx
{
void Module::prepareShaper() noexcept {}
void Module::resetShaper() noexcept {}
void Module::processShaper (float* const*, int, int) noexcept {}
void Module::processClipper (float* const*, int, int) noexcept {}
} // namespace hx
