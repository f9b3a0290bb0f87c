// Parameterised cases named by their `name` member: the test name gtest shows, and the text it
// prints for a case in a failure message.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace meridel_test {

template <class Case>
concept NamedCase = requires(const Case& c) {
    std::string(c.name);
};

// The last argument of INSTANTIATE_TEST_SUITE_P: each case's test is called after its name.
struct CaseName {
    template <NamedCase Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return std::string(info.param.name);
    }
};

// Prints a case as its name rather than its bytes. gtest finds PrintTo through the case's own
// namespace, so a test file whose cases want it says `using meridel_test::PrintTo;` beside them.
template <NamedCase Case>
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

}  // namespace meridel_test
