// Known folders, host name and registry: read from the running system.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../support/test_env.hpp"
#include "platform/host_name.hpp"
#include "platform/known_folders.hpp"
#include "platform/registry.hpp"

#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace windlass::platform {
// Test-side conversion, kept apart from the code under test.
inline std::string testing_narrow(const std::wstring& wide) {
    // The first call has no buffer and returns the number of bytes needed; the second fills a
    // string of that size. Passing the length explicitly keeps a terminating zero out of the
    // count.
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size,
                        nullptr, nullptr);
    return text;
}
}  // namespace windlass::platform
#endif

namespace windlass::platform {
namespace {

TEST(KnownFolders, AreExistingAbsoluteFolders) {
#ifndef _WIN32
    // Without HOME the folders may have no value at all, which FollowTheXdgVariables covers.
    if (std::getenv("HOME") == nullptr) GTEST_SKIP() << "no HOME to derive the folders from";
#endif
    for (const auto& folder : {local_app_data(), roaming_app_data()}) {
        ASSERT_TRUE(folder.has_value());
        EXPECT_TRUE(folder->is_absolute()) << folder->string();
#ifdef _WIN32
        // Always there on Windows; the XDG folders of a fresh account may not exist yet.
        EXPECT_TRUE(std::filesystem::is_directory(*folder)) << folder->string();
#endif
    }
#ifdef _WIN32
    EXPECT_NE(*local_app_data(), *roaming_app_data());
#endif
}

#ifndef _WIN32
// Sets or clears variables for one test and puts back what was there.
class ScopedEnv {
  public:
    ~ScopedEnv() {
        // Undone in reverse, so a name set twice ends at its first value: with X=a, setting b and
        // then c saves a and b, and the way back writes b, then a.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                windlass::test_support::set_env(it->first.c_str(), it->second->c_str());
            } else {
                windlass::test_support::unset_env(it->first.c_str());
            }
        }
    }
    void set(const std::string& name, const char* value) {
        const char* old = std::getenv(name.c_str());
        // Copied into a string before the change below, because the pointer from getenv may not
        // survive it. A variable that was unset is saved as nullopt, which differs from an empty
        // one.
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value) {
            windlass::test_support::set_env(name.c_str(), value);
        } else {
            windlass::test_support::unset_env(name.c_str());
        }
    }

  private:
    // Names with their earlier values, in the order of the set calls; nullopt means that the
    // variable has to be unset again.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(KnownFolders, FollowTheXdgVariables) {
    struct Case {
        const char* config;
        const char* data;
        std::filesystem::path roaming;
        std::filesystem::path local;
    };
    const Case cases[] = {
        // The roaming folder holds settings, the local one data.
        {"/xdg/config", "/xdg/data", "/xdg/config", "/xdg/data"},
        // Unset, empty or relative: the defaults below HOME.
        {nullptr, nullptr, "/home/player/.config", "/home/player/.local/share"},
        {"", "", "/home/player/.config", "/home/player/.local/share"},
        {"config", "data", "/home/player/.config", "/home/player/.local/share"},
        {"/xdg/config", nullptr, "/xdg/config", "/home/player/.local/share"},
        {nullptr, "/xdg/data", "/home/player/.config", "/xdg/data"},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so its destructor restores the environment before the next case
        // starts, also when an expectation fails.
        ScopedEnv env;
        env.set("HOME", "/home/player");
        env.set("XDG_CONFIG_HOME", c.config);
        env.set("XDG_DATA_HOME", c.data);
        EXPECT_EQ(roaming_app_data(), c.roaming) << (c.config ? c.config : "(unset)");
        EXPECT_EQ(local_app_data(), c.local) << (c.data ? c.data : "(unset)");
    }
    ScopedEnv env;
    // With neither HOME nor the XDG variables there is nothing to build a path from, and both
    // folders must be absent, not empty or relative.
    env.set("HOME", nullptr);
    env.set("XDG_CONFIG_HOME", nullptr);
    env.set("XDG_DATA_HOME", nullptr);
    EXPECT_EQ(roaming_app_data(), std::nullopt);
    EXPECT_EQ(local_app_data(), std::nullopt);
}
#endif

TEST(HostName, IsAPlainName) {
    const auto name = dns_host_name();
    ASSERT_TRUE(name.has_value());
    EXPECT_FALSE(name->empty());
    // A zero inside would mean that the name kept its terminator or unused buffer space.
    EXPECT_EQ(name->find('\0'), std::string::npos);
}

TEST(Registry, MissingKeysAndValuesAreAbsent) {
    EXPECT_TRUE(registry_subkeys(R"(SOFTWARE\Quorvale\NoSuchKey)").empty());
    EXPECT_FALSE(registry_string(R"(SOFTWARE\Quorvale\NoSuchKey)", "JavaHome").has_value());
#ifdef _WIN32
    // This key exists on Windows, so here the value alone is missing.
    EXPECT_FALSE(registry_string(R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion)", "NoSuchValue")
                     .has_value());
#endif
}

#ifdef _WIN32
// A key of the test's own, laid out as a Java installer leaves it.
class RegistryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id gives each run its own key. Unlike the path in TearDown, root_ includes
        // the leading SOFTWARE.
        root_ = L"SOFTWARE\\WindlassTest-" + std::to_wstring(GetCurrentProcessId());
        HKEY key = nullptr;
        // Creates the keys above 17.0.2 too. If it fails, the test is skipped with created_ still
        // false, which tells TearDown to leave the registry alone.
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, (root_ + L"\\JDK\\17.0.2").c_str(), 0, nullptr, 0,
                            KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key,
                            nullptr) != ERROR_SUCCESS) {
            GTEST_SKIP() << "HKEY_LOCAL_MACHINE is not writable here";
        }
        created_ = true;
        set(key, L"JavaHome", REG_SZ, L"C:\\Program Files\\Jävä\\jdk-17", true);
        set(key, L"Expand", REG_EXPAND_SZ, L"%ProgramFiles%\\Java", true);
        set(key, L"Unterminated", REG_SZ, L"no zero", false);
        // A value that is there but is no string; the reader must treat it as absent.
        const DWORD number = 17;
        RegSetValueExW(key, L"Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                       sizeof number);
        RegCloseKey(key);
        for (const wchar_t* sub : {L"\\JDK\\21", L"\\JDK\\Ünïcødé"})
            create(sub, KEY_WOW64_64KEY);
        // Only in the 32-bit view, which must not be read.
        create(L"\\JDK\\32-bit only", KEY_WOW64_32KEY);
    }
    void TearDown() override {
        if (!created_) return;
        // Both views are cleared, because SetUp writes to both.
        for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
            HKEY software = nullptr;
            if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE", 0, KEY_ALL_ACCESS | view,
                              &software) == ERROR_SUCCESS) {
                // substr(9) drops "SOFTWARE\\", 8 letters and a backslash, because the path is
                // taken relative to the opened key.
                RegDeleteTreeW(software, root_.substr(9).c_str());
                // Names the view again as an argument of its own. The result is not looked at, so
                // a key that has already gone does no harm.
                RegDeleteKeyExW(software, root_.substr(9).c_str(), view, 0);
                RegCloseKey(software);
            }
        }
    }
    std::string path(std::string_view sub) const {
        // root_ already starts with SOFTWARE, so nothing goes in front; sub brings its own leading
        // backslash.
        return windlass::platform::testing_narrow(root_) + std::string(sub);
    }

  private:
    static void set(HKEY key, const wchar_t* name, DWORD type, const std::wstring& text,
                    bool terminated) {
        // Counted in bytes, with the zero only on request: "no zero" has 7 characters, so it is
        // stored as 14 bytes without the terminator and would take 16 with it.
        const DWORD bytes =
            static_cast<DWORD>((text.size() + (terminated ? 1 : 0)) * sizeof(wchar_t));
        RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()), bytes);
    }
    void create(const wchar_t* sub, REGSAM view) {
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, (root_ + sub).c_str(), 0, nullptr, 0,
                            KEY_ALL_ACCESS | view, nullptr, &key, nullptr) == ERROR_SUCCESS) {
            // Closing releases the handle; the key itself stays until TearDown deletes it.
            RegCloseKey(key);
        }
    }

    std::wstring root_;
    bool created_ = false;
};

TEST_F(RegistryTest, ReadsStringsAndSubkeys) {
    EXPECT_EQ(registry_string(path("\\JDK\\17.0.2"), "JavaHome"),
              "C:\\Program Files\\Jävä\\jdk-17");
    // Returned as stored, not expanded.
    EXPECT_EQ(registry_string(path("\\JDK\\17.0.2"), "Expand"), "%ProgramFiles%\\Java");
    // The stored data has no terminator, so the reader has to go by its size; neither a lost last
    // letter nor trailing text may appear.
    EXPECT_EQ(registry_string(path("\\JDK\\17.0.2"), "Unterminated"), "no zero");
    EXPECT_EQ(registry_string(path("\\JDK\\17.0.2"), "Number"), std::nullopt);
    EXPECT_EQ(registry_string(path("\\JDK\\17.0.2"), "Missing"), std::nullopt);

    std::vector<std::string> subkeys = registry_subkeys(path("\\JDK"));
    // The comparison is by bytes, so the name starting with Ü comes last: its first UTF-8 byte is
    // greater than any digit. The key of the 32-bit view must not be in the list.
    std::sort(subkeys.begin(), subkeys.end());
    EXPECT_EQ(subkeys, (std::vector<std::string>{"17.0.2", "21", "Ünïcødé"}));
    EXPECT_TRUE(registry_subkeys(path("\\JDK\\21")).empty());
}
#endif

}  // namespace
}  // namespace windlass::platform
