/*
 * Checks that canonicalOrder sorts six station positions ascending into a slot order, keeps tied
 * stations in index order, leaves a NaN fixed with nothing crossing it, and returns bypass flags
 * still indexed by station.
 */
#include "engine/CanonicalOrder.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

struct OrderCase
{
    const char* name;
    std::array<float, 6> positions;
    // order[k] is the station in slot k; for ties {0.3, 0.1, 0.3, 0.1, 0.0, 0.3} that gives 4,
    // then 1 and 3, then 0, 2 and 5.
    std::array<int, 6> order;
};

class CanonicalOrder : public testing::TestWithParam<OrderCase>
{
};

TEST_P (CanonicalOrder, SortsStationsByPosition)
{
    const auto& c = GetParam();
    // An empty bypass set is passed, since only the order is under test.
    EXPECT_EQ (hx::canonicalOrder (c.positions, {}).order, c.order) << c.name;
}

INSTANTIATE_TEST_SUITE_P (
    Positions,
    CanonicalOrder,
    testing::Values (
        OrderCase { "Defaults", { 0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f }, { 0, 1, 2, 3, 4, 5 } },
        OrderCase { "Shuffled", { 0.8f, 0.2f, 0.4f, 0.6f, 0.0f, 1.0f }, { 4, 1, 2, 3, 0, 5 } },
        OrderCase { "Reversed", { 1.0f, 0.8f, 0.6f, 0.4f, 0.2f, 0.0f }, { 5, 4, 3, 2, 1, 0 } },
        OrderCase { "AllEqualKeepStationOrder", { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f }, { 0, 1, 2, 3, 4, 5 } },
        OrderCase { "TiesKeepLowerIndexFirst", { 0.3f, 0.1f, 0.3f, 0.1f, 0.0f, 0.3f }, { 4, 1, 3, 0, 2, 5 } },
        // A NaN stays at its place and nothing moves past it.
        OrderCase { "NaNIsAWall", { 0.9f, nan, 0.1f, 0.5f, 0.3f, 0.0f }, { 0, 1, 5, 2, 4, 3 } }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST (CanonicalOrder, BypassFlagsStayIndexedByStation)
{
    const std::array<bool, 6> bypassed { true, false, false, true, false, false };
    // Reversed positions reverse the order, but the flags must not be reordered with it.
    const auto config = hx::canonicalOrder ({ 1.0f, 0.8f, 0.6f, 0.4f, 0.2f, 0.0f }, bypassed);
    EXPECT_EQ (config.bypassed, bypassed);
}
} // namespace
