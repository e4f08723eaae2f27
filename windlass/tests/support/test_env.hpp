#pragma once
// The environment and fresh folders for tests, on POSIX systems and on Windows alike.

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace windlass::test_support {

inline void set_env(const std::string& name, const std::string& value) {
#ifdef _WIN32
    ::_putenv_s(name.c_str(), value.c_str());
#else
    ::setenv(name.c_str(), value.c_str(), 1);
#endif
}

inline void unset_env(const std::string& name) {
#ifdef _WIN32
    ::_putenv_s(name.c_str(), "");  // an empty value removes the variable
#else
    ::unsetenv(name.c_str());
#endif
}

// This test program's process id, for names of its own.
inline unsigned long process_id() {
#ifdef _WIN32
    return static_cast<unsigned long>(::_getpid());
#else
    return static_cast<unsigned long>(::getpid());
#endif
}

// A new, empty folder in the temporary folder, named `prefix` and a random part.
inline std::filesystem::path make_temp_folder(const std::string& prefix) {
    std::random_device seed;
    for (;;) {
        auto path = std::filesystem::temp_directory_path() /
                    (prefix + std::to_string(seed()) + std::to_string(seed()));
        if (std::filesystem::create_directory(path)) return path;
    }
}

}  // namespace windlass::test_support
