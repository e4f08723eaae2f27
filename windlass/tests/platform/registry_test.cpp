/*
 * Checks the lookup of registry subkeys and string values, with one set of tests per platform. On
 * Windows the tests write keys of their own into the real registry and remove them afterwards.
 * Elsewhere they fill a table through the registry_table functions and read it back through the
 * same lookup calls. Both sets expect names to match in any case and absent keys to give empty
 * results.
 */
#include "platform/registry.hpp"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>
#endif

namespace windlass::platform {
namespace {

#ifdef _WIN32

TEST(Registry, AnAbsentKeyHasNoSubkeysAndNoValues) {
    EXPECT_TRUE(registry_subkeys("SOFTWARE\\Windlass\\Surely\\Absent").empty());
    EXPECT_FALSE(registry_string("SOFTWARE\\Windlass\\Surely\\Absent", "JavaHome"));
}

// The reader against the real registry: keys of the test's own below HKEY_LOCAL_MACHINE
// (the 64-bit view, as the reader opens it), removed at the end.
class RealRegistry : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test runs that overlap from sharing keys.
        root_ = L"WindlassRegistryTest-" + std::to_wstring(GetCurrentProcessId());
        // The first write doubles as a test for access: without it the test is skipped, and its
        // body does not run.
        if (!set(L"\\JDK\\21.0.2", L"JavaHome", L"C:\\jdk21")) {
            GTEST_SKIP() << "HKEY_LOCAL_MACHINE is not writable here";
        }
        set(L"\\JDK\\17", L"JavaHome", L"C:\\jdk17");
        set(L"\\JDK\\Beta\\Nested", nullptr, nullptr);
    }
    void TearDown() override {
        HKEY software = nullptr;
        // Opened in the 64-bit view, the one set writes to; the other view would not show these
        // keys. TearDown also runs after a skip, when there may be nothing to delete.
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE", 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY,
                          &software) == ERROR_SUCCESS) {
            RegDeleteTreeW(software, root_.c_str());
            RegCloseKey(software);
        }
    }
    // The key below SOFTWARE\<root>, and a value in it unless `name` is null.
    bool set(const std::wstring& sub, const wchar_t* name, const wchar_t* text) {
        HKEY key = nullptr;
        // Creates missing keys along the path as well, so "\\JDK\\Beta\\Nested" also makes Beta, a
        // key without values.
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, (L"SOFTWARE\\" + root_ + sub).c_str(), 0, nullptr,
                            0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key,
                            nullptr) != ERROR_SUCCESS) {
            return false;
        }
        if (name != nullptr) {
            // The size is in bytes and includes the terminating zero: "C:\\jdk17" has 8
            // characters, so (8 + 1) * 2 = 18.
            RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                           static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t)));
        }
        RegCloseKey(key);
        return true;
    }
    std::string path(const std::string& sub) const {
        // Narrowing character by character is enough because root_ holds plain ASCII: letters, a
        // hyphen and digits.
        return "SOFTWARE\\" + std::string(root_.begin(), root_.end()) + sub;
    }

    std::wstring root_;
};

TEST_F(RealRegistry, KeysAndValuesCompareIgnoringCase) {
    std::vector<std::string> subkeys = registry_subkeys(path("\\jdk"));
    // Sorted first, so the comparison does not depend on the order in which the registry lists its
    // keys.
    std::sort(subkeys.begin(), subkeys.end());
    EXPECT_EQ(subkeys, (std::vector<std::string>{"17", "21.0.2", "Beta"}));
    EXPECT_EQ(registry_string(path("\\JDK\\17"), "javahome"), "C:\\jdk17");
    EXPECT_EQ(registry_string(path("\\jdk\\21.0.2"), "JAVAHOME"), "C:\\jdk21");
    EXPECT_FALSE(registry_string(path("\\JDK\\17"), "CurrentVersion"));
    // Beta exists, unlike the absent key tested above, but holds no value; this too must read as
    // absent.
    EXPECT_FALSE(registry_string(path("\\JDK\\Beta"), "JavaHome"));
    EXPECT_EQ(registry_subkeys(path("\\JDK\\Beta")), (std::vector<std::string>{"Nested"}));
}

#else

class RegistryTable : public ::testing::Test {
  protected:
    // The table outlives a single fixture, so it is cleared before and after each test to keep
    // entries from reaching the next one.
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
    registry_table_add_key("SOFTWARE\\JavaSoft\\JDK\\Beta\\Nested");
    // The order is not that of insertion, where 21.0.2 came first. Only direct children count:
    // Beta is listed because of the key below it, Nested is not.
    EXPECT_EQ(registry_subkeys("software\\javasoft\\jdk"),
              (std::vector<std::string>{"17", "21.0.2", "Beta"}));
    // JDK was never added by itself; it exists as a part of longer paths.
    EXPECT_EQ(registry_subkeys("SOFTWARE\\JavaSoft"), (std::vector<std::string>{"JDK"}));
    EXPECT_EQ(registry_string("SOFTWARE\\JAVASOFT\\JDK\\17", "javahome"), "C:\\jdk17");
    EXPECT_FALSE(registry_string("SOFTWARE\\JavaSoft\\JDK\\17", "CurrentVersion"));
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
