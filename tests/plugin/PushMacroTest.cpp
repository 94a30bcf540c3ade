#include "plugin/PushMacro.h"

#include <gtest/gtest.h>

namespace
{
TEST (PushMacro, DepthCurve)
{
    EXPECT_FLOAT_EQ (hx::pushDepth (0.0f), 0.0f);
    EXPECT_NEAR (hx::pushDepth (0.5f), 0.3923f, 1e-4);
    EXPECT_FLOAT_EQ (hx::pushDepth (1.0f), 1.0f);
    EXPECT_FLOAT_EQ (hx::pushDepth (3.0f), 1.0f);
    EXPECT_FLOAT_EQ (hx::pushDepth (-1.0f), 0.0f);
}

struct PushCase
{
    int station;
    float pushed;   // the changed field after push 0.5 from the defaults below
    float atFullDb; // the same field at full push from a setting near its limit
};

class PushMacro : public testing::TestWithParam<PushCase>
{
};

float pushedField (const hx::ModuleParams& p, int station)
{
    switch (station)
    {
        case 0:
        case 1:
            return p.threshDb;
        case 2:
            return p.upMaxDb;
        case 4:
            return p.ceilingDb;
        default:
            return p.driveDb;
    }
}

TEST_P (PushMacro, DeepensEngagedStations)
{
    const auto [station, pushed, atFull] = GetParam();

    hx::ModuleParams params; // threshold -20, max up 8, drive 0, ceiling -1
    hx::applyPush (params, station, hx::pushDepth (0.5f));
    EXPECT_NEAR (pushedField (params, station), pushed, 0.01f) << "station " << station;

    hx::ModuleParams nearLimit;
    nearLimit.threshDb = -55.0f;
    nearLimit.upMaxDb = 22.0f;
    nearLimit.driveDb = 33.0f;
    hx::applyPush (nearLimit, station, 1.0f);
    EXPECT_FLOAT_EQ (pushedField (nearLimit, station), atFull) << "station " << station;

    hx::ModuleParams bypassed;
    bypassed.bypass = true;
    hx::applyPush (bypassed, station, 1.0f);
    EXPECT_EQ (bypassed,
               (
                   []
                   {
                       hx::ModuleParams b;
                       b.bypass = true;
                       return b;
                   })())
        << "station " << station;
}

INSTANTIATE_TEST_SUITE_P (Stations,
                          PushMacro,
                          testing::Values (PushCase { 0, -24.71f, -60.0f },
                                           PushCase { 1, -24.71f, -60.0f },
                                           PushCase { 2, 10.35f, 24.0f },
                                           PushCase { 3, 3.53f, 36.0f },
                                           PushCase { 4, -1.0f, -1.0f }, // the limiter is never pushed
                                           PushCase { 5, 2.35f, 36.0f }));
} // namespace
