#pragma once
// Tiny processor jars for the loader installer's tests, compiled with the JDK's javac
// once per test program, and a "java" wrapper that reads the Windows class-path form.
//
//   copy.jar   (Copy)   copies the file after "--input" to the one after "--output"
//   write.jar  (Write)  writes "fake <option>\n" to the file after each of "--output",
//                       "--slim" and "--extra" (digest: written_digest(option))
//   wrong.jar  (Wrong)  the same places, other bytes
//   fail.jar   (Fail)   prints to both streams and exits with 1
//   sleep.jar  (Sleep)  sleeps for ten minutes
//   plain.jar           a jar without a main class (any class-path library)

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "digest/digest.hpp"
#include "json/sha1_hex.hpp"

namespace windlass::test_support {

struct ProcessorJars {
    std::filesystem::path dir;
    std::filesystem::path copy, write, wrong, fail, sleep, plain;
    // Runs the JDK with a class path given as ";"-separated (quoted elements allowed).
    std::filesystem::path java;
};

inline std::string written_content(std::string_view option) {
    return "fake " + std::string(option) + "\n";
}
inline std::string written_digest(std::string_view option) {
    return json::sha1_hex(digest::sha1_of(written_content(option)));
}

inline std::filesystem::path jdk_tool(std::string_view name) {
    if (const char* home = std::getenv("JAVA_HOME"); home && *home) {
        auto tool = std::filesystem::path(home) / "bin" / name;
        if (std::filesystem::exists(tool)) return tool;
    }
    auto tool = std::filesystem::path("/usr/bin") / name;
    if (std::filesystem::exists(tool)) return std::filesystem::canonical(tool);
    throw std::runtime_error("no " + std::string(name) + " found");
}

namespace detail {

inline void write_text(const std::filesystem::path& file, std::string_view text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

inline void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

inline std::string quoted(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

constexpr std::string_view kOptions = R"(
    static String after(String[] args, String name) {
        for (int i = 0; i + 1 < args.length; i++) if (args[i].equals(name)) return args[i + 1];
        return null;
    }
    static void write(String[] args, String content) throws Exception {
        for (String name : new String[] {"--output", "--slim", "--extra"}) {
            for (int i = 0; i + 1 < args.length; i++) {
                if (!args[i].equals(name)) continue;
                java.nio.file.Path out = java.nio.file.Paths.get(args[i + 1]);
                if (out.getParent() != null) java.nio.file.Files.createDirectories(out.getParent());
                java.nio.file.Files.write(out, content.replace("OPTION", name)
                    .getBytes(java.nio.charset.StandardCharsets.UTF_8));
            }
        }
    }
)";

}  // namespace detail

inline ProcessorJars build_processor_jars(const std::filesystem::path& dir) {
    using detail::quoted;
    ProcessorJars jars;
    jars.dir = dir;
    const auto src = dir / "src";
    const auto classes = dir / "classes";
    std::filesystem::create_directories(classes);
    const std::string options(detail::kOptions);
    detail::write_text(src / "Copy.java", "public class Copy {" + options + R"(
    public static void main(String[] args) throws Exception {
        java.nio.file.Path out = java.nio.file.Paths.get(after(args, "--output"));
        if (out.getParent() != null) java.nio.file.Files.createDirectories(out.getParent());
        java.nio.file.Files.copy(java.nio.file.Paths.get(after(args, "--input")), out,
            java.nio.file.StandardCopyOption.REPLACE_EXISTING);
    }
})");
    detail::write_text(src / "Write.java", "public class Write {" + options + R"(
    public static void main(String[] args) throws Exception { write(args, "fake OPTION\n"); }
})");
    detail::write_text(src / "Wrong.java", "public class Wrong {" + options + R"(
    public static void main(String[] args) throws Exception { write(args, "not what was promised\n"); }
})");
    detail::write_text(src / "Fail.java", R"(public class Fail {
    public static void main(String[] args) {
        System.out.println("working on it");
        System.err.println("processor failed");
        System.exit(1);
    }
})");
    detail::write_text(src / "Sleep.java", R"(public class Sleep {
    public static void main(String[] args) throws Exception {
        System.out.println("sleeping");
        Thread.sleep(600000);
    }
})");
    detail::write_text(src / "Plain.java", "public class Plain {}\n");
    std::string command = quoted(jdk_tool("javac")) + " -nowarn -d " + quoted(classes);
    for (auto name : {"Copy", "Write", "Wrong", "Fail", "Sleep", "Plain"}) {
        command += " " + quoted(src / (std::string(name) + ".java"));
    }
    detail::run(command);
    auto make_jar = [&](std::filesystem::path& out, const std::string& name, bool main) {
        out = dir / (name + ".jar");
        std::string cls = name;
        cls[0] = static_cast<char>(std::toupper(cls[0]));
        std::string jar_command = quoted(jdk_tool("jar")) + " --create --file " + quoted(out);
        if (main) jar_command += " --main-class " + cls;
        jar_command += " -C " + quoted(classes) + " " + cls + ".class";
        detail::run(jar_command);
    };
    make_jar(jars.copy, "copy", true);
    make_jar(jars.write, "write", true);
    make_jar(jars.wrong, "wrong", true);
    make_jar(jars.fail, "fail", true);
    make_jar(jars.sleep, "sleep", true);
    make_jar(jars.plain, "plain", false);

    // The processors' class path comes in the Windows form; the JDK here wants ":".
    jars.java = dir / "java";
    detail::write_text(jars.java,
                       "#!/usr/bin/env python3\n"
                       "import os, sys\n"
                       "java = " +
                           detail::quoted(jdk_tool("java")) +
                           "\n"
                           "def unix(text):\n"
                           "    parts, current, quoted = [], '', False\n"
                           "    for c in text:\n"
                           "        if c == '\"':\n"
                           "            quoted = not quoted\n"
                           "        elif c == ';' and not quoted:\n"
                           "            parts.append(current)\n"
                           "            current = ''\n"
                           "        else:\n"
                           "            current += c\n"
                           "    parts.append(current)\n"
                           "    return ':'.join(parts)\n"
                           "args = sys.argv[1:]\n"
                           "for i in range(len(args) - 1):\n"
                           "    if args[i] in ('-cp', '-classpath', '-p', '--module-path'):\n"
                           "        args[i + 1] = unix(args[i + 1])\n"
                           "os.execv(java, [java] + args)\n");
    std::filesystem::permissions(jars.java, std::filesystem::perms::owner_all);
    return jars;
}

// Built once per test program, below the system's temporary folder, removed at its end.
inline const ProcessorJars& processor_jars() {
    struct Built {
        ProcessorJars jars;
        Built() {
            auto dir = std::filesystem::temp_directory_path() /
                       ("windlass-processors-" + std::to_string(::getpid()));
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
