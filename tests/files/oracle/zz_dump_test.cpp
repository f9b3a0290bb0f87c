/*
 * Prints the format and property paths of the file that the environment variable DUMP names.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <iostream>
#include "files/oracle/oracle_files.h"
namespace meridel_oracle {
// GoogleTest skips the DISABLED_ prefix unless run with --gtest_also_run_disabled_tests.
TEST(DISABLED_Dump, Properties) {
    const char* f = std::getenv("DUMP");
    std::string error;
    auto file = OpenFile(f, &error);
    ASSERT_TRUE(file) << error;
    std::cout << "format " << std::hex << file->Format() << std::dec << "\n";
    for (const auto& [p, v] : file->Metadata()->Properties()) {
        std::cout << Utf8(p) << "\n";
    }
}
}  // namespace meridel_oracle
