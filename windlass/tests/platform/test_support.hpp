/*
 * The fixture gives a test its own directory before the body runs and deletes it afterwards, and
 * its helpers write and read files there as raw bytes, so line endings stay as given on Windows
 * too. The free function finds the helper executable from the running program's own location,
 * whatever the working directory is.
 */
#pragma once
// Shared by the platform tests: a fresh folder per test and the child program's path.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace windlass::platform::testing {

class TempDir : public ::testing::Test {
  protected:
    void SetUp() override {
        std::random_device seed;
        dir_ = std::filesystem::temp_directory_path() /
               ("windlass-platform-" + std::to_string(seed()) + std::to_string(seed()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ignored;
        // The error_code overload keeps a failed removal, such as a file still open on Windows,
        // from throwing out of the teardown.
        std::filesystem::remove_all(dir_, ignored);
    }
    const std::filesystem::path& dir() const { return dir_; }

    std::filesystem::path write_file(const std::string& name, const std::string& content) {
        const std::filesystem::path path = dir_ / name;
        // The temporary stream is destroyed at the end of this statement, so the content is
        // flushed and closed before the path is returned.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    static std::string read_file(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

  private:
    std::filesystem::path dir_;
};

// The child program is built next to the test program.
inline std::filesystem::path child_program() {
#ifdef _WIN32
    wchar_t self[MAX_PATH * 4];
    const DWORD size = GetModuleFileNameW(nullptr, self, static_cast<DWORD>(std::size(self)));
    return std::filesystem::path(std::wstring(self, size)).parent_path() / "windlass_echo_args.exe";
#else
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "windlass_echo_args";
#endif
}

}  // namespace windlass::platform::testing
