#pragma once
// Tiny processor jars for the loader installer's tests, compiled with the JDK's javac once
// per test program by fake_forge.py ("jars"; its help lists what each one does), and a
// "java" wrapper that reads the Windows class-path form.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "digest/digest.hpp"
#include "json/sha1_hex.hpp"
#include "python_process.hpp"
#include "test_env.hpp"

namespace windlass::test_support {

struct ProcessorJars {
    std::filesystem::path dir;
    std::filesystem::path copy, write, wrong, fail, sleep, spawn, plain;
    // Runs the JDK with a class path given as ";"-separated (quoted elements allowed).
    std::filesystem::path java;
};

// What write.jar writes for an option, and its digest.
inline std::string written_content(std::string_view option) {
    return "fake " + std::string(option) + "\n";
}
inline std::string written_digest(std::string_view option) {
    return json::sha1_hex(digest::sha1_of(written_content(option)));
}

inline std::filesystem::path fake_forge_script() {
    return std::filesystem::path(WINDLASS_TEST_DATA).parent_path().parent_path() / "support" /
           "fake_forge.py";
}

inline ProcessorJars build_processor_jars(const std::filesystem::path& dir) {
    run_python({"python3", fake_forge_script().string(), "jars", server_path(dir)});
    ProcessorJars jars;
    jars.dir = dir;
    jars.copy = dir / "copy.jar";
    jars.write = dir / "write.jar";
    jars.wrong = dir / "wrong.jar";
    jars.fail = dir / "fail.jar";
    jars.sleep = dir / "sleep.jar";
    jars.spawn = dir / "spawn.jar";
    jars.plain = dir / "plain.jar";
    jars.java = dir / "java";
    return jars;
}

// Built once per test program, below the system's temporary folder, removed at its end.
inline const ProcessorJars& processor_jars() {
    struct Built {
        ProcessorJars jars;
        Built() {
            auto dir = std::filesystem::temp_directory_path() /
                       ("windlass-processors-" + std::to_string(process_id()));
            std::filesystem::remove_all(dir);
            jars = build_processor_jars(dir);
        }
        ~Built() {
            std::error_code ignored;
            std::filesystem::remove_all(jars.dir, ignored);
        }
    };
    static const Built built;
    return built.jars;
}

}  // namespace windlass::test_support
