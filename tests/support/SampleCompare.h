#pragma once

#include <gtest/gtest.h>

#include <vector>

namespace hx::test
{
/** Sample-exact equality, naming the first sample that differs. */
inline testing::AssertionResult identical (const std::vector<float>& actual, const std::vector<float>& expected)
{
    if (actual.size() != expected.size())
        return testing::AssertionFailure() << "lengths " << actual.size() << " and " << expected.size();
    for (size_t i = 0; i < actual.size(); ++i)
        if (actual[i] != expected[i])
            return testing::AssertionFailure() << "sample " << i << ": " << actual[i] << " against " << expected[i];
    return testing::AssertionSuccess();
}
} // namespace hx::test
