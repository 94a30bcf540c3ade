#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace hx::test
{
/** A table row with a `name`: parameterised tests are listed and reported by it. */
template<typename Case>
concept NamedCase = requires (const Case& c)
{
    std::string (c.name);
};

/** Name generator for INSTANTIATE_TEST_SUITE_P over named rows. */
template<NamedCase Case> std::string caseName (const testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

/** A failing row is printed by its name rather than as a dump of its bytes (bring it into the test
    file's namespace with `using hx::test::PrintTo;` so that the test framework finds it). */
template<NamedCase Case> void PrintTo (const Case& c, std::ostream* os)
{
    *os << c.name;
}
} // namespace hx::test
