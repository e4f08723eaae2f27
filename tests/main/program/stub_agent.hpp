#pragma once
// A Java agent that does nothing, built with the JDK at run time, so that a game can be
// started with "-javaagent:"; and the SHA-256 the launcher checks it by.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "digest/digest.hpp"
#include "digest/hex.hpp"

namespace quorvale::testing {

// A JDK tool: from JAVA_HOME when set, else the system's.
inline std::string jdk_tool(const char* name) {
    if (const char* home = std::getenv("JAVA_HOME"); home && *home) {
        auto tool = std::filesystem::path(home) / "bin" / name;
        if (std::filesystem::exists(tool)) return tool.string();
    }
    return std::filesystem::weakly_canonical(std::filesystem::path("/usr/bin") / name).string();
}

inline std::string sha256_hex(const std::string& bytes) {
    std::string hex;
    windlass::digest::append_hex(
        hex, windlass::digest::digest_of<windlass::digest::Algorithm::Sha256>(bytes));
    return hex;
}

// The agent jar's bytes, built in `dir`.
inline std::string build_stub_agent(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    fs::create_directories(dir / "src");
    std::ofstream(dir / "src" / "Agent.java")
        << "public class Agent { public static void premain(String a) {} }\n";
    std::ofstream(dir / "manifest.txt") << "Premain-Class: Agent\n";
    auto tool = [](const char* name) { return jdk_tool(name); };
    std::string javac = tool("javac") + " -nowarn -d '" + (dir / "classes").string() + "' '" +
                        (dir / "src" / "Agent.java").string() + "'";
    EXPECT_EQ(std::system(javac.c_str()), 0);
    std::string jar = tool("jar") + " --create --file '" + (dir / "agent.jar").string() +
                      "' --manifest '" + (dir / "manifest.txt").string() + "' -C '" +
                      (dir / "classes").string() + "' .";
    EXPECT_EQ(std::system(jar.c_str()), 0);
    std::ifstream in(dir / "agent.jar", std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace quorvale::testing
