/*
 * Checks registry lookups: on Windows against a key that does not exist, elsewhere against a table
 * that the tests fill themselves. That table outlives a single test, so the fixture clears it
 * before and after each one.
 */
#include "platform/registry.hpp"

#include <gtest/gtest.h>

namespace windlass::platform {
namespace {

#ifdef _WIN32

TEST(Registry, AnAbsentKeyHasNoSubkeysAndNoValues) {
    EXPECT_TRUE(registry_subkeys("SOFTWARE\\Windlass\\Surely\\Absent").empty());
    EXPECT_FALSE(registry_string("SOFTWARE\\Windlass\\Surely\\Absent", "JavaHome"));
}

#else

class RegistryTable : public ::testing::Test {
  protected:
    void SetUp() override { registry_table_clear(); }
    void TearDown() override { registry_table_clear(); }
};

TEST_F(RegistryTable, IsEmptyUntilFilled) {
    EXPECT_TRUE(registry_subkeys("SOFTWARE\\JavaSoft\\JDK").empty());
    EXPECT_FALSE(registry_string("SOFTWARE\\JavaSoft\\JDK\\17", "JavaHome"));
}

TEST_F(RegistryTable, KeysAndValuesCompareIgnoringCaseAndSubkeysEnumerateInOrder) {
    registry_table_set_string("SOFTWARE\\JavaSoft\\JDK\\21.0.2", "JavaHome", "C:\\jdk21");
    registry_table_set_string("SOFTWARE\\JavaSoft\\JDK\\17", "JavaHome", "C:\\jdk17");
    // Adding a nested key brings its parents into being, so Beta is listed below although nothing
    // was set on it directly.
    registry_table_add_key("SOFTWARE\\JavaSoft\\JDK\\Beta\\Nested");
    // The order is that of text, with digits before letters. Nested is left out because only
    // direct children count.
    EXPECT_EQ(registry_subkeys("software\\javasoft\\jdk"),
              (std::vector<std::string>{"17", "21.0.2", "Beta"}));
    EXPECT_EQ(registry_subkeys("SOFTWARE\\JavaSoft"), (std::vector<std::string>{"JDK"}));
    EXPECT_EQ(registry_string("SOFTWARE\\JAVASOFT\\JDK\\17", "javahome"), "C:\\jdk17");
    EXPECT_FALSE(registry_string("SOFTWARE\\JavaSoft\\JDK\\17", "CurrentVersion"));
    // Beta exists as a key but holds no value, which must look the same to the caller as a missing
    // key.
    EXPECT_FALSE(registry_string("SOFTWARE\\JavaSoft\\JDK\\Beta", "JavaHome"));
    // A later value replaces the earlier one; clearing forgets everything.
    registry_table_set_string("SOFTWARE\\JavaSoft\\JDK\\17", "JavaHome", "D:\\jdk17");
    EXPECT_EQ(registry_string("SOFTWARE\\JavaSoft\\JDK\\17", "JavaHome"), "D:\\jdk17");
    registry_table_clear();
    EXPECT_TRUE(registry_subkeys("SOFTWARE\\JavaSoft\\JDK").empty());
}

#endif

}  // namespace
}  // namespace windlass::platform
