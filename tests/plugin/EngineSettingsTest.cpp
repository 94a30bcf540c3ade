#include "plugin/EngineSettings.h"

#include <gtest/gtest.h>

namespace
{
struct SettingsCase
{
    float latencyClass, osChoice;
    int factor;
};

class EngineSettings : public testing::TestWithParam<SettingsCase>
{
};

TEST_P (EngineSettings, LatencyClassCapsOversampling)
{
    const auto [latencyClass, osChoice, factor] = GetParam();
    EXPECT_EQ (hx::engineSettingsFor (latencyClass, osChoice).osFactor, factor)
        << "class " << latencyClass << ", choice " << osChoice;
}

INSTANTIATE_TEST_SUITE_P (Classes,
                          EngineSettings,
                          testing::Values (SettingsCase { 0, 4, 1 },  // Live never oversamples
                                           SettingsCase { 1, 4, 4 },  // Normal caps at 4x
                                           SettingsCase { 2, 4, 16 }, // Mastering allows 16x
                                           SettingsCase { 1, 1, 2 },
                                           SettingsCase { 2, 0, 1 },
                                           SettingsCase { 7, 4, 4 },  // an unknown class caps like Normal
                                           SettingsCase { 2, 9, 16 }, // choice clamped to 16x
                                           SettingsCase { 2, -3, 1 },
                                           SettingsCase { 1.9f, 3.9f, 4 })); // raw values truncate

TEST (EngineSettings, KeepsTheTruncatedRawChoices)
{
    const auto settings = hx::engineSettingsFor (2.7f, 9.0f);
    EXPECT_EQ (settings.latencyClass, 2);
    EXPECT_EQ (settings.osChoice, 9); // compared with the next raw value, so kept unclamped
}
} // namespace
