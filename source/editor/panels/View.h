#pragma once

namespace hx::bench
{
/** The bench's three views, in the order of the header's tabs. */
enum class View
{
    focus = 0,
    allSix = 1,
    emphasis = 2
};
} // namespace hx::bench
