#pragma once
// Stand-ins for Java installations: a "javaw.exe" that answers "-version" as told. A shell
// script on POSIX systems; on Windows a copy of the test program windlass_fake_java.exe
// with its orders in "javaw.cfg" beside it (see child/fake_java.cpp).

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../support/python_process.hpp"
#include "platform/registry.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#endif

namespace windlass::base::test {

// What the stand-in does on "-version", in this order.
struct JavaBehaviour {
    std::size_t noise = 0;           // bytes to stderr first, in lines of `noise_line` bytes
    std::size_t noise_line = 80;     // (the last one cut short), then a line end
    std::vector<std::string> out{};  // lines to stdout (no single quotes)
    std::vector<std::string> err{};  // lines to stderr (no single quotes)
    std::size_t flood = 0;           // bytes to stderr after the lines
    std::optional<std::filesystem::path> pid_file{};  // then its process id there, and hangs
    int exit = 0;
};

#ifdef _WIN32
// Built next to the test program.
inline std::filesystem::path fake_java_program() {
    wchar_t self[MAX_PATH * 4];
    const DWORD size = GetModuleFileNameW(nullptr, self, static_cast<DWORD>(std::size(self)));
    return std::filesystem::path(std::wstring(self, size)).parent_path() / "windlass_fake_java.exe";
}
#endif

// Writes `file` (a "javaw.exe") acting as told; gives `file`.
inline std::filesystem::path write_java_stand_in(const std::filesystem::path& file,
                                                 const JavaBehaviour& behaviour) {
    namespace fs = std::filesystem;
    fs::create_directories(file.parent_path());
#ifdef _WIN32
    fs::copy_file(fake_java_program(), file, fs::copy_options::overwrite_existing);
    fs::path config = file;
    config.replace_extension(".cfg");
    std::ofstream orders(config, std::ios::binary | std::ios::trunc);
    if (behaviour.noise > 0)
        orders << "noise " << behaviour.noise << " " << behaviour.noise_line << "\n";
    for (const auto& line : behaviour.out)
        orders << "out " << line << "\n";
    for (const auto& line : behaviour.err)
        orders << "err " << line << "\n";
    if (behaviour.flood > 0) orders << "flood " << behaviour.flood << "\n";
    if (behaviour.pid_file) {
        const std::u8string pid_file = behaviour.pid_file->u8string();
        orders << "pid " << std::string(pid_file.begin(), pid_file.end()) << "\nsleep 120\n";
    }
    orders << "exit " << behaviour.exit << "\n";
#else
    std::ofstream script(file, std::ios::trunc);
    script << "#!/bin/sh\n";
    if (behaviour.noise > 0) {
        script << "yes \"$(head -c " << behaviour.noise_line - 1
               << " /dev/zero | tr '\\0' w)\" | head -c " << behaviour.noise << " >&2; echo >&2\n";
    }
    for (const auto& line : behaviour.out)
        script << "printf '%s\\n' '" << line << "'\n";
    for (const auto& line : behaviour.err)
        script << "printf '%s\\n' '" << line << "' >&2\n";
    if (behaviour.flood > 0)
        script << "head -c " << behaviour.flood << " /dev/zero | tr '\\0' x >&2\n";
    if (behaviour.pid_file)
        script << "echo $$ > '" << behaviour.pid_file->string() << "'\nexec sleep 120\n";
    script << "exit " << behaviour.exit << "\n";
    script.close();
    fs::permissions(file, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
#endif
    return file;
}

#ifdef _WIN32
// Writes `file` (a "java.exe") acting as told on every run whatever its arguments, as a
// processor would.
inline std::filesystem::path write_java_runner(const std::filesystem::path& file,
                                               const JavaBehaviour& behaviour) {
    namespace fs = std::filesystem;
    write_java_stand_in(file, behaviour);
    fs::path config = file, orders = file;
    fs::rename(config.replace_extension(".cfg"), orders.replace_extension(".run"));
    return file;
}
#endif

// The stand-in at `from` once more at `to`: a link on POSIX systems, a copy on Windows.
inline void copy_java_stand_in(const std::filesystem::path& from, const std::filesystem::path& to) {
    namespace fs = std::filesystem;
    fs::create_directories(to.parent_path());
#ifdef _WIN32
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    fs::path from_config = from, to_config = to;
    fs::copy_file(from_config.replace_extension(".cfg"), to_config.replace_extension(".cfg"),
                  fs::copy_options::overwrite_existing);
#else
    fs::create_symlink(from, to);
#endif
}

// Whether no process of this id is left: on POSIX systems not even a zombie.
inline bool process_is_gone(std::uint32_t pid) {
#ifdef _WIN32
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == nullptr) return true;
    // A handle kept somewhere holds an ended process's object: it must have ended.
    const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
#else
    return ::kill(static_cast<pid_t>(pid), 0) == -1 && errno == ESRCH;
#endif
}

// Java installations recorded in the registry below HKEY_LOCAL_MACHINE, where the search
// reads them: the stand-in table on POSIX systems; on Windows the real registry (the
// 64-bit view), whose "SOFTWARE\\JavaSoft" key the test then owns and removes; only under
// Wine, whose prefix belongs to the tests (`usable()` says so; elsewhere nothing is written).
class JavaRegistry {
  public:
    JavaRegistry() { clear(); }
    ~JavaRegistry() { clear(); }
    JavaRegistry(const JavaRegistry&) = delete;
    JavaRegistry& operator=(const JavaRegistry&) = delete;

#ifdef _WIN32
    static bool usable() {
        return test_support::under_wine();
    }
    void set_string(const std::string& key, const std::string& value, const std::string& data) {
        HKEY handle = create(key);
        if (handle == nullptr) return;
        const std::wstring text = widen(data);
        RegSetValueExW(handle, widen(value).c_str(), 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(handle);
    }
    void add_key(const std::string& key) {
        if (HKEY handle = create(key)) RegCloseKey(handle);
    }
    static void clear() {
        if (!usable()) return;
        HKEY software = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE", 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY,
                          &software) == ERROR_SUCCESS) {
            RegDeleteTreeW(software, L"JavaSoft");
            RegDeleteKeyExW(software, L"JavaSoft", KEY_WOW64_64KEY, 0);
            RegCloseKey(software);
        }
    }

  private:
    static std::wstring widen(const std::string& text) {
        const int size =
            MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
        std::wstring wide(static_cast<std::size_t>(size), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                            size);
        return wide;
    }
    static HKEY create(const std::string& key) {
        HKEY handle = nullptr;
        if (!usable()) return nullptr;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, widen(key).c_str(), 0, nullptr, 0,
                            KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &handle,
                            nullptr) != ERROR_SUCCESS) {
            ADD_FAILURE() << "cannot write HKEY_LOCAL_MACHINE\\" << key;
            return nullptr;
        }
        return handle;
    }
#else
    static bool usable() {
        return true;
    }
    void set_string(const std::string& key, const std::string& value, const std::string& data) {
        platform::registry_table_set_string(key, value, data);
    }
    void add_key(const std::string& key) {
        platform::registry_table_add_key(key);
    }
    static void clear() {
        platform::registry_table_clear();
    }
#endif
};

}  // namespace windlass::base::test
