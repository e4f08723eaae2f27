#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "../base/java_stand_in.hpp"
#include "../support/fake_forge_processors.hpp"
#include "../support/test_env.hpp"
#include "../support/test_files.hpp"
#include "../zip/zip_bytes.hpp"
#include "base/error.hpp"
#include "forge/error.hpp"
#include "forge/processors.hpp"

namespace windlass::forge {
namespace {

namespace fs = std::filesystem;
using test_support::processor_jars;

#ifdef _WIN32
// Why the processors that run are skipped under Wine.
constexpr const char* kNoJava =
    "runs a processor under the JDK: there is no Windows JDK here, and Linux's JDK started "
    "from a Windows process gets none of its handles, so it can be neither read nor waited for";
#endif

// The parse result is dereferenced without a check, so the text must be a valid coordinate.
maven::Gav gav(std::string_view text) {
    return *maven::Gav::parse(text);
}

TEST(ExpandProcessorArgument, Table) {
    const fs::path libs = "/libs";
    const InstallDataTable data{
        {"MINECRAFT_JAR", {InstallDataValue::File{"/game/1.20.1.jar"}}},
        {"SIDE", {InstallDataValue::Literal{"client"}}},
        {"MAPPINGS", {InstallDataValue::Library{gav("a.b:c:1:m@txt")}}},
        {"a'b", {InstallDataValue::Literal{"quote-key"}}},
        {"x{y", {InstallDataValue::Literal{"brace-key"}}},
    };
    struct Case {
        std::string_view text;
        std::optional<std::string> want;
    };
    // A library below `libs`, joined with the system's separator.
    auto lib = [&](std::string_view relative) {
        return (libs / fs::path(relative).make_preferred()).string();
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"[a.b:c:1]", lib("a/b/c/1/c-1.jar")},
        {"[a.b:c:1:x@zip]", lib("a/b/c/1/c-1-x.zip")},
        {"[not a coordinate]", std::nullopt},
        {"[]", std::nullopt},
        {"{MINECRAFT_JAR}", "/game/1.20.1.jar"},
        {"--side={SIDE}!", "--side=client!"},
        {"{MAPPINGS}", lib("a/b/c/1/c-1-m.txt")},
        {"{MISSING}", std::nullopt},
        {"{SIDE}{MISSING}", std::nullopt},
        {"'{SIDE}'", "{SIDE}"},
        {"a'mid'b", "amidb"},
        {"a'open", "a"},
        {"a{SIDE", "a"},
        {"}", "}"},
        {"a}b", "a}b"},
        {"\\{SIDE}", "{SIDE}"},
        {"a\\\\b", "a\\b"},
        {"abc\\", std::nullopt},
        {"{a'b}", "quote-key"},
        {"{x{y}", "brace-key"},
        {"'it\\'s'", "it's"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(expand_processor_argument(c.text, libs, data), c.want) << c.text;
    }
    EXPECT_EQ(expand_processor_argument("{SIDE}", libs, {}), std::nullopt);
}

TEST(MainClassFromManifest, Table) {
    const std::string long_line = std::string(20000, 'l') + "\n";
    struct Case {
        std::string manifest;
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {"Manifest-Version: 1.0\r\nMain-Class: a.b.Main\r\n\r\n", "a.b.Main"},
        {"Main-Class: Main   \n", "Main"},
        {"Main-Class: Main", "Main"},
        {"Main-Class:Main\n", std::nullopt},
        {"main-class: Main\n", std::nullopt},
        {"Main-Class: \n", std::nullopt},
        {"Main-Class:    \r\n", std::nullopt},
        {"Manifest-Version: 1.0\n", std::nullopt},
        {"Main-Class: First\nMain-Class: Second\n", "First"},
        {"Main-Class: Long\n Continued\n", "Long"},
        {"X: \xff\nMain-Class: Main\n", std::nullopt},
        {"", std::nullopt},
        // Lines are held in an 8 KiB buffer: a longer one is no "Main-Class: " line, and
        // the lines after it still count.
        {long_line + "Main-Class: After\n", "After"},
        {"Main-Class: " + std::string(8179, 'm') + "\n", std::string(8179, 'm')},
        {"Main-Class: " + std::string(8180, 'm') + "\nMain-Class: Next\n", "Next"},
        {long_line.substr(0, 9000) + "\xff" + long_line + "Main-Class: After\n", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(main_class_from_manifest(c.manifest), c.want) << c.manifest;
    }
}

TEST(ReadManifestMainClass, ReadsAManifestOfAnySizeLineByLine) {
    const fs::path dir = fs::temp_directory_path() /
                         ("windlass-manifest-" + std::to_string(test_support::process_id()));
    fs::create_directories(dir);
    // A signed jar's manifest: one digest section per entry after the main attributes.
    std::string sections;
    for (int i = 0; sections.size() < (3u << 19); ++i) {
        sections +=
            "Name: net/example/Class" + std::to_string(i) +
            ".class\r\nSHA-256-Digest: 47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=\r\n\r\n";
    }
    struct Case {
        const char* what;
        std::string manifest;
        std::optional<std::string> want;
    } cases[] = {
        {"main attributes before 1.5 MiB of sections",
         "Manifest-Version: 1.0\r\nMain-Class: a.Main\r\n\r\n" + sections, "a.Main"},
        {"the line after 1.5 MiB",
         "Manifest-Version: 1.0\r\n" + sections + "Main-Class: b.Main\r\n", "b.Main"},
        {"the line after one of 100 KiB", std::string(100 << 10, 'x') + "\nMain-Class: c.Main\n",
         "c.Main"},
        {"no such line", "Manifest-Version: 1.0\r\n" + sections, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test_support::ZipBytes zip;
        zip.entry("META-INF/MANIFEST.MF", c.manifest);
        zip.entry("a/Main.class", "code");
        const fs::path jar = dir / "processor.jar";
        std::ofstream(jar, std::ios::binary | std::ios::trunc) << zip.bytes();
        auto main_class = read_manifest_main_class(jar);
        ASSERT_TRUE(main_class);
        EXPECT_EQ(*main_class, c.want);
    }
    fs::remove_all(dir);
}

// Entries are joined by semicolons, so an entry that contains one is wrapped in double quotes. An
// entry with a double quote in its name cannot be written in this form and fails the whole join.
TEST(JoinClassPath, UsesTheWindowsForm) {
    EXPECT_EQ(join_class_path({"a.jar", "b c.jar"}), "a.jar;b c.jar");
    EXPECT_EQ(join_class_path({"a.jar", "x;y/b.jar"}), "a.jar;\"x;y/b.jar\"");
    EXPECT_EQ(join_class_path({"a\"b.jar"}), std::nullopt);
    // No entries is a valid, empty class path, not a failure.
    EXPECT_EQ(join_class_path({}), "");
}

// Keeps what the run reports so that tests can check which processors were announced and in what
// order.
class RecordingHandler final : public base::InstallHandler {
  public:
    void on_event(const base::InstallEvent& event) override {
        numbers.push_back(event.number());
        if (auto* running = event.get_if<base::InstallEvent::LoaderProcessorRunning>()) {
            // The dash marks a processor without a task, which keeps one entry for each running
            // event.
            tasks.push_back(running->task ? std::string(*running->task) : "-");
        }
    }
    // Filled for events of any kind, so an unexpected event shows up as an extra number.
    std::vector<std::size_t> numbers;
    std::vector<std::string> tasks;
};

class RunProcessors : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("windlass-run-processors-" + std::to_string(test_support::process_id()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        const auto& jars = processor_jars();
        libraries = {{gav("t:copy:1"), jars.copy},   {gav("t:write:1"), jars.write},
                     {gav("t:wrong:1"), jars.wrong}, {gav("t:fail:1"), jars.fail},
                     {gav("t:sleep:1"), jars.sleep}, {gav("t:spawn:1"), jars.spawn},
                     {gav("t:plain:1"), jars.plain}};
        input = dir / "in.bin";
        std::ofstream(input) << "input bytes";
        data = {{"INPUT", {InstallDataValue::File{input}}},
                {"OUT", {InstallDataValue::File{dir / "out" / "o.txt"}}},
                {"OUT_SHA", {InstallDataValue::Literal{test_support::written_digest("--output")}}}};
    }
    void TearDown() override { fs::remove_all(dir); }

    std::expected<void, ForgeError> run(const std::vector<InstallProcessor>& processors,
                                        bool check = true,
                                        std::chrono::milliseconds limit = std::chrono::minutes(2)) {
        const fs::path java = java_override.value_or(processor_jars().java);
        ProcessorRun run{data, libraries, dir, java, handler, check, limit};
        return run_processors(processors, run);
    }

    // Leaves sides unset, which lets the processor run for the client, and leaves the class path
    // empty; tests set both where they matter.
    static InstallProcessor processor(std::string_view jar, std::vector<std::string> args,
                                      json::StringMap<std::string> outputs = {}) {
        InstallProcessor p;
        p.jar = gav(jar);
        p.args = std::move(args);
        p.outputs = std::move(outputs);
        return p;
    }

    fs::path dir, input;
    // A Java of the test's own instead of the JDK (Windows: see java_stand_in.hpp).
    std::optional<fs::path> java_override;
    LibraryFileTable libraries;
    InstallDataTable data;
    // Not reset between runs, so events of several run() calls in one test add up.
    RecordingHandler handler;
};

TEST_F(RunProcessors, RunsClientProcessorsInOrderAndChecksOutputs) {
#ifdef _WIN32
    GTEST_SKIP() << kNoJava;
#endif
    auto copy =
        processor("t:copy:1", {"--task", "COPY", "--input", "{INPUT}", "--output", "{OUT}"});
    copy.classpath = {gav("t:plain:1")};
    auto server_only = processor("t:fail:1", {});
    server_only.sides = std::vector{InstallSide::Server};
    auto no_sides = processor("t:fail:1", {});
    no_sides.sides = std::vector<InstallSide>{};
    json::StringMap<std::string> outputs;
    outputs.emplace("{OUT}", "{OUT_SHA}");
    outputs.emplace("{NOT_IN_TABLE}", "{OUT_SHA}");  // cannot be expanded: skipped
    outputs.emplace("{OUT}", "'not a digest'");
    auto write = processor("t:write:1", {"--output", "{OUT}"}, std::move(outputs));
    write.sides = std::vector{InstallSide::Server, InstallSide::Client};

    ASSERT_TRUE(run({copy, server_only, no_sides, write}));
    EXPECT_EQ(handler.numbers, (std::vector<std::size_t>{47, 47}));
    EXPECT_EQ(handler.tasks, (std::vector<std::string>{"COPY", "-"}));
    std::ifstream out(dir / "out" / "o.txt");
    std::string content((std::istreambuf_iterator<char>(out)), {});
    EXPECT_EQ(content, test_support::written_content("--output"));
}

TEST_F(RunProcessors, CopiesTheInputWithAClassPathUnderASemicolonFolder) {
#ifdef _WIN32
    GTEST_SKIP() << kNoJava;
#endif
    const fs::path odd = dir / "odd;dir";
    fs::create_directories(odd);
    fs::copy_file(processor_jars().copy, odd / "copy.jar");
    libraries[gav("t:copy:1")] = odd / "copy.jar";
    ASSERT_TRUE(run({processor("t:copy:1", {"--input", "{INPUT}", "--output", "{OUT}"})}));
    std::ifstream out(dir / "out" / "o.txt");
    std::string content((std::istreambuf_iterator<char>(out)), {});
    EXPECT_EQ(content, "input bytes");
}

TEST_F(RunProcessors, OutputDigestMismatch) {
#ifdef _WIN32
    GTEST_SKIP() << kNoJava;
#endif
    json::StringMap<std::string> outputs;
    outputs.emplace("{OUT}", "{OUT_SHA}");
    auto got = run({processor("t:wrong:1", {"--output", "{OUT}"}, outputs)});
    ASSERT_FALSE(got);
    auto* corrupted = got.error().get_if<ForgeError::InstallerProcessorCorrupted>();
    ASSERT_NE(corrupted, nullptr) << got.error().debug();
    EXPECT_EQ(corrupted->name, gav("t:wrong:1"));
    EXPECT_EQ(corrupted->file, dir / "out" / "o.txt");
    EXPECT_EQ(json::sha1_hex(corrupted->expected_sha1), test_support::written_digest("--output"));
    // Unchecked, the same run passes.
    EXPECT_TRUE(run({processor("t:wrong:1", {"--output", "{OUT}"}, outputs)}, false));
}

TEST_F(RunProcessors, MissingOutputFails) {
#ifdef _WIN32
    GTEST_SKIP() << kNoJava;
#endif
    json::StringMap<std::string> outputs;
    outputs.emplace("{OUT}", "{OUT_SHA}");
    // The processor writes somewhere else than it promised.
    const std::string elsewhere = (dir / "elsewhere.txt").string();
    auto got = run({processor("t:copy:1", {"--input", "{INPUT}", "--output", elsewhere}, outputs)});
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().is<ForgeError::InstallerProcessorCorrupted>()) << got.error().debug();
}

TEST_F(RunProcessors, FailingProcessorKeepsItsOutput) {
#ifdef _WIN32
    // The processor's part played by a stand-in for the JDK.
    java_override = base::test::write_java_runner(
        dir / "java" / "java.exe",
        {.out = {"working on it"}, .err = {"processor failed"}, .exit = 1});
#endif
    auto got = run({processor("t:fail:1", {}), processor("t:write:1", {"--output", "{OUT}"})});
    ASSERT_FALSE(got);
    auto* failed = got.error().get_if<ForgeError::InstallerProcessorFailed>();
    ASSERT_NE(failed, nullptr) << got.error().debug();
    EXPECT_EQ(failed->name, gav("t:fail:1"));
    EXPECT_EQ(failed->output.exit_code, 1u);
    EXPECT_EQ(failed->output.out, "working on it\n");
    EXPECT_EQ(failed->output.err, "processor failed\n");
    EXPECT_FALSE(fs::exists(dir / "out" / "o.txt"));  // the next one did not run
}

TEST_F(RunProcessors, EndsAProcessorAtTheTimeLimit) {
#ifdef _WIN32
    // The processor's part played by a stand-in for the JDK that hangs.
    const fs::path pid_file = dir / "processor.pid";
    java_override =
        base::test::write_java_runner(dir / "java" / "java.exe", {.pid_file = pid_file});
#endif
    auto got = run({processor("t:sleep:1", {})}, true, std::chrono::milliseconds(1500));
    ASSERT_FALSE(got);
    auto* timed_out = got.error().get_if<ForgeError::InstallerProcessorTimedOut>();
    ASSERT_NE(timed_out, nullptr) << got.error().debug();
    EXPECT_EQ(timed_out->name, gav("t:sleep:1"));
    EXPECT_NE(got.error().display().find("t:sleep:1"), std::string::npos);
#ifdef _WIN32
    // It was ended, not left running (a loaded machine may end it before it names itself).
    const long pid = std::atol(test_support::read_file(pid_file).c_str());
    if (pid > 0) {
        EXPECT_TRUE(base::test::process_is_gone(static_cast<std::uint32_t>(pid)));
    }
#endif
}

#ifndef _WIN32
// A process that the processor started and that keeps its output streams open does not
// hold the run up once the processor itself has ended.
// Opens and closes the FIFO for writing, which ends the `cat` reading it. A processor ended
// before it started its child leaves no reader: give up after a while instead of blocking.
bool release_fifo(const fs::path& fifo) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
        if (errno != ENXIO) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

#endif

TEST_F(RunProcessors, StopsReadingOnceTheProcessorHasEnded) {
#ifdef _WIN32
    GTEST_SKIP() << kNoJava;
#else
    struct Case {
        const char* how;
        bool times_out;
    };
    for (const Case& c : {Case{"--exit", false}, Case{"--stay", true}}) {
        const fs::path fifo = dir / (std::string("fifo") + c.how);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        // The limit leaves a loaded machine time to start the JVM and its child.
        auto got = run({processor("t:spawn:1", {fifo.string(), c.how})}, true,
                       std::chrono::milliseconds(c.times_out ? 10000 : 120000));
        EXPECT_TRUE(release_fifo(fifo)) << c.how << ": the processor's child never started";
        if (!c.times_out) {
            EXPECT_TRUE(got) << c.how << ": " << got.error().debug();
            continue;
        }
        ASSERT_FALSE(got) << c.how;
        auto* timed_out = got.error().get_if<ForgeError::InstallerProcessorTimedOut>();
        ASSERT_NE(timed_out, nullptr) << got.error().debug();
        EXPECT_EQ(timed_out->output.out, "spawned\n");
    }
#endif
}

// These failures are found before any Java process starts, and each has its own error so that the
// user learns which file is at fault.
TEST_F(RunProcessors, ResolutionErrors) {
    auto missing_jar = run({processor("t:absent:1", {})});
    ASSERT_FALSE(missing_jar);
    EXPECT_TRUE(missing_jar.error().is<ForgeError::InstallerProcessorNotFound>());

    // This jar is in the table and can be opened, but it names no main class.
    auto no_main = run({processor("t:plain:1", {})});
    ASSERT_FALSE(no_main);
    EXPECT_TRUE(no_main.error().is<ForgeError::InstallerProcessorMainClassNotFound>());

    auto dependency = processor("t:copy:1", {});
    // The first entry resolves, so the error must name the second one and not just the list.
    dependency.classpath = {gav("t:plain:1"), gav("t:absent:2")};
    auto missing_dependency = run({dependency});
    ASSERT_FALSE(missing_dependency);
    auto* dep = missing_dependency.error().get_if<ForgeError::InstallerProcessDependencyNotFound>();
    ASSERT_NE(dep, nullptr);
    EXPECT_EQ(dep->dependency, gav("t:absent:2"));

    // A file that is no archive is an internal base error, not one of the errors for missing
    // parts.
    std::ofstream(dir / "not-a-jar.jar") << "text";
    libraries[gav("t:broken:1")] = dir / "not-a-jar.jar";
    auto broken = run({processor("t:broken:1", {})});
    ASSERT_FALSE(broken);
    ASSERT_NE(broken.error().base(), nullptr);
    EXPECT_TRUE(broken.error().base()->is<base::BaseError::Internal>());
    // None of the four attempts may announce a processor, as none got as far as running.
    EXPECT_TRUE(handler.numbers.empty());
}

TEST_F(RunProcessors, JavaThatCannotStart) {
    const fs::path java = dir / "no-java";
    // Built by hand because run() always uses the working Java of the prepared jars.
    ProcessorRun spec{data, libraries, dir, java, handler, true, std::chrono::minutes(1)};
    auto got = run_processors({processor("t:write:1", {})}, spec);
    ASSERT_FALSE(got);
    ASSERT_NE(got.error().base(), nullptr);
    auto* internal = got.error().base()->get_if<base::BaseError::Internal>();
    ASSERT_NE(internal, nullptr);
    // The path in the origin tells the user which Java could not be started.
    EXPECT_EQ(internal->origin, "spawn: " + java.string());
}

}  // namespace
}  // namespace windlass::forge
