#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "../support/python_process.hpp"
#include "../support/test_env.hpp"
#include "base/jvm_select.hpp"
#include "java_stand_in.hpp"
#include "vendor_fixture.hpp"

namespace windlass::base::test {
namespace {

using ::testing::ElementsAre;

constexpr const char* kRealJava = "/usr/lib/jvm/java-17-openjdk-amd64/bin/java";
constexpr std::string_view kIndexPath =
    "/meta/v1/products/java-runtime/2ec0cc96c44e5a76b9c8b7c39df7210883d12871/all.json";

// Stand-ins for Java installations (java_stand_in.hpp), each "javaw.exe" in a folder of
// its own, and PATH and the registry pointed at them.
class JvmSelect : public VendorTest {
  protected:
    void SetUp() override {
        VendorTest::SetUp();
        if (const char* path = std::getenv("PATH")) saved_path_ = path;
    }
    void TearDown() override {
        // The environment belongs to the whole process, so without this a test's PATH would carry
        // over into the next test.
        test_support::set_env("PATH", saved_path_);
        test_support::unset_env("_JAVA_OPTIONS");
        // An empty saved_cwd_ means the test never moved. The step comes before the base class's
        // teardown because a test may still be inside a folder below dir_.
        if (!saved_cwd_.empty()) fs::current_path(saved_cwd_);
        VendorTest::TearDown();
    }

    // A folder holding a "javaw.exe" that acts as told.
    fs::path stand_in(const std::string& name, const JavaBehaviour& behaviour) {
        const fs::path folder = dir_ / "java" / name;
        write_java_stand_in(folder / "javaw.exe", behaviour);
        return folder;
    }
    // The version line goes to stderr, the stream the probe reads; the "stdout" case further down
    // shows that the same line on stdout does not count. For "17.0.1" the first line is: openjdk
    // version "17.0.1" 2024-01-16.
    fs::path java(const std::string& name, const std::string& version) {
        return stand_in(name, {.err = {"openjdk version \"" + version + "\" 2024-01-16",
                                       "OpenJDK Runtime Environment"}});
    }
    // The real JDK, under the executable's Windows name.
    fs::path real_jdk() {
        const fs::path folder = dir_ / "java" / "real";
        fs::create_directories(folder);
        fs::create_symlink(kRealJava, folder / "javaw.exe");
        return folder;
    }
    void set_path(const std::vector<std::string>& folders) {
        std::string value;
#ifdef _WIN32
        for (const auto& folder : folders)
            value += folder + ";";
        test_support::set_env("PATH", value + "C:\\windows\\system32");
#else
        for (const auto& folder : folders)
            value += folder + ":";
        test_support::set_env("PATH", value + "/usr/bin:/bin");
#endif
    }

    // The records start without a version and are filled in place. Their order is kept, so
    // records[i] belongs to folders[i].
    std::vector<JvmRecord> probe(const std::vector<fs::path>& folders, std::uint32_t required) {
        std::vector<JvmRecord> records;
        for (const auto& folder : folders)
            records.push_back(
                JvmRecord{folder / "javaw.exe", std::nullopt, false, 0, std::nullopt});
        probe_jvm_version(records, required);
        return records;
    }

    // The component is left out by default, yet tests requiring 17 still expect
    // "java-runtime-gamma": the selection finds a component for that major version by itself. For
    // 18 it finds none, which WithoutAComponentTheVendorIsNeverAsked depends on.
    static HierarchyEntry requiring(std::uint32_t major,
                                    std::optional<std::string> component = {}) {
        auto entry = version("1.20.1");
        entry.metadata.java_version = VersionJavaVersion{std::move(component), major};
        return entry;
    }

    std::expected<JvmRecord, BaseError> select(JvmSelection policy, const HierarchyEntry& entry) {
        installer_.jvm_selection = std::move(policy);
        // Events, candidates and queued files add up over calls, so they are reset here. This lets
        // a test call select several times and check each call by itself.
        handler_.numbers.clear();
        handler_.candidates.clear();
        batch_ = download::Batch();
        return select_jvm(installer_, handler_, {entry}, batch_);
    }

    // A vendor index with a "java-runtime-gamma" of one file, or without the platform.
    void publish_vendor_runtime(bool with_platform = true) {
        // Built from the inside out: the manifest needs the file's hash and URL, and the index
        // needs the manifest's hash, size and URL. The file's size is written into the manifest as
        // 2, the length of "MZ", and must change along with the content.
        const std::string content = "MZ";
        const std::string file_url = publish("/runtime/javaw", content);
        const std::string manifest =
            "{\"files\":{\"bin\":{\"type\":\"directory\"},\"bin/javaw.exe\":{\"type\":\"file\","
            "\"downloads\":{\"raw\":{\"sha1\":\"" +
            sha1_hex_of(content) + "\",\"size\":2,\"url\":" + test_support::json_text(file_url) +
            "}}}}}";
        const std::string manifest_url = publish("/manifests/gamma.json", manifest);
        const std::string variant =
            "[{\"availability\":{\"group\":1,\"progress\":100},\"manifest\":{\"sha1\":\"" +
            sha1_hex_of(manifest) + "\",\"size\":" + std::to_string(manifest.size()) +
            ",\"url\":" + test_support::json_text(manifest_url) +
            "},\"version\":{\"name\":\"17.0.8\",\"released\":\"2023-07-18T12:00:00+00:00\"}}]";
        // Without the platform the same runtime is listed under "linux" only, so the index loads
        // and parses but offers nothing for "windows-x64".
        publish(kIndexPath, std::string("{\"") + (with_platform ? "windows-x64" : "linux") +
                                "\":{\"java-runtime-gamma\":" + variant + "}}");
    }

    std::string saved_path_;
    fs::path saved_cwd_;
    download::Batch batch_;
};

TEST_F(JvmSelect, ProbesTheRealJdkAlsoWithJavaOptionsInTheEnvironment) {
#ifdef _WIN32
    GTEST_SKIP() << "no Windows JDK here: Linux's JDK started from a Windows process gets "
                    "none of its handles, so its version output cannot be read";
#endif
    if (!fs::exists(kRealJava)) GTEST_SKIP() << "no JDK at " << kRealJava;
    const fs::path jdk = real_jdk();
    // The option set in the second round stays in the environment until TearDown removes it, so
    // the round without it has to come first.
    for (bool options : {false, true}) {
        // The JVM then prints a quoted "Picked up" notice before its version line.
        if (options) test_support::set_env("_JAVA_OPTIONS", "-Dwindlass.test=\"quoted value\"");
        auto records = probe({jdk}, 17);
        ASSERT_TRUE(records[0].version) << options;
        EXPECT_TRUE(records[0].version->starts_with("17.")) << *records[0].version;
        EXPECT_TRUE(records[0].compatible);
        EXPECT_EQ(records[0].distance, 0u);
        records = probe({jdk}, 21);
        EXPECT_FALSE(records[0].compatible);
        // Being newer is not enough for a required 8: Java 17 is turned down here, while other
        // tests accept 21 for a required 17.
        records = probe({jdk}, 8);
        EXPECT_FALSE(records[0].compatible);
    }
}

TEST_F(JvmSelect, ProbesThatFailOrMisbehaveKeepNoVersion) {
    const fs::path pid_file = dir_ / "hanging.pid";
    // The expected version also gives the expected `compatible`: 17 is required and each version
    // listed is 17 or newer. In the "long-line" case a line would be 100001 bytes with its line
    // end, but only 100000 are written, so the noise is a single unbroken line that ends just
    // before the version line.
    struct Case {
        fs::path folder;
        std::optional<std::string> version;
    } cases[] = {
        {java("java21", "21.0.2"), "21.0.2"},
        {stand_in("stdout", {.out = {"openjdk version \"17.0.1\""}}), std::nullopt},
        {stand_in("failing", {.err = {"openjdk version \"17.0.1\""}, .exit = 3}), std::nullopt},
        {stand_in("silent", {}), std::nullopt},
        {stand_in("hanging", {.pid_file = pid_file}), std::nullopt},
        // Far more than a pipe holds, after the version line: read while it runs, or it
        // would never end.
        {stand_in("flooding", {.err = {"openjdk version \"17.0.9\""}, .flood = 3000000}), "17.0.9"},
        {stand_in("picked", {.err = {"Picked up _JAVA_OPTIONS: -Dfoo=\"bar\"",
                                     "openjdk version \"17.0.4\" 2022-07-19"}}),
         "17.0.4"},
        // Far more before the version line than one buffer: every line is looked at.
        {stand_in("noisy", {.noise = 300000, .err = {"openjdk version \"17.0.3\""}}), "17.0.3"},
        // One line longer than the buffer, then the version line.
        {stand_in("long-line",
                  {.noise = 100000, .noise_line = 100001, .err = {"openjdk version \"17.0.5\""}}),
         "17.0.5"},
        // A version text that gives no major version is no version.
        {stand_in("early-access", {.err = {"openjdk version \"23-ea\" 2024-09-17"}}), std::nullopt},
        {dir_ / "java" / "absent", std::nullopt},
        {stand_in("not-executable", {}), std::nullopt},
    };
#ifdef _WIN32
    write_file(dir_ / "java" / "not-executable" / "javaw.exe", "not a program");
#else
    // This must come after the table, whose stand_in call has just written the script with execute
    // rights, and before the probe. With only read and write left, the script cannot be started.
    fs::permissions(dir_ / "java" / "not-executable" / "javaw.exe",
                    fs::perms::owner_read | fs::perms::owner_write);
#endif
    std::vector<fs::path> folders;
    for (const auto& c : cases)
        folders.push_back(c.folder);
    // All folders are probed in one call, so this also shows that a hanging or failing entry does
    // not spoil the results of the others.
    auto records = probe(folders, 17);
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].version, cases[i].version) << cases[i].folder;
        EXPECT_EQ(records[i].compatible, cases[i].version.has_value()) << cases[i].folder;
    }
    // The hanging probe was ended and reaped: no process of that id is left, not even a
    // zombie.
    const long pid = std::atol(read_file(pid_file).c_str());
    // atol gives 0 for an empty text, and kill with id 0 would ask about the test's own process
    // group, which exists. On POSIX systems the script writes its id and then becomes sleep
    // through exec, so the id is that of the process the probe started.
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(process_is_gone(static_cast<std::uint32_t>(pid)));
}

TEST_F(JvmSelect, TheSystemSearchKeepsTheClosestCompatibleCandidate) {
    // "broken" exits with 1 and "early" has a version text without a usable major version, so
    // neither counts as a candidate in the table below.
    const auto j8 = java("j8", "1.8.0_292"), j17 = java("j17", "17.0.1"),
               j21 = java("j21", "21.0.2"), j22 = java("j22", "22"),
               broken = stand_in("broken", {.exit = 1}), early = java("early", "9-ea");
    // `candidates` counts executables that gave a version, not PATH entries. For {j22, broken,
    // j21} and 17, broken drops out and 2 remain; 21 is closer to 17 than 22, so j21 wins although
    // it comes last. For {j8} and 17, one candidate is reported but none is chosen.
    struct Case {
        std::vector<fs::path> path;
        std::uint32_t required;
        std::optional<fs::path> chosen;
        std::size_t candidates;
    } cases[] = {
        {{j8, j17}, 8, j8, 2},
        {{j17, j8}, 8, j8, 2},
        {{j21, j17}, 17, j17, 2},
        {{j21, j22}, 17, j21, 2},
        {{j22, broken, j21}, 17, j21, 2},
        {{early, j17}, 17, j17, 1},
        {{j8}, 17, std::nullopt, 1},
        {{broken}, 17, std::nullopt, 0},
        {{}, 17, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        std::vector<std::string> folders;
        for (const auto& folder : c.path)
            folders.push_back(folder.string());
        set_path(folders);
        handler_.numbers.clear();
        handler_.candidates.clear();
        auto chosen = find_system_jvms(handler_, c.required);
        ASSERT_EQ(chosen.has_value(), c.chosen.has_value()) << folders.size();
        if (chosen) {
            EXPECT_EQ(chosen->file, *c.chosen / "javaw.exe");
            EXPECT_TRUE(chosen->compatible);
        }
        // Every candidate with a version is reported, compatible or not.
        EXPECT_EQ(handler_.candidates.size(), c.candidates);
        // The search reports exactly one event per candidate and nothing else, so a row with 2
        // candidates gives {22, 22}.
        EXPECT_EQ(handler_.numbers, std::vector<std::size_t>(c.candidates, 22));
    }
}

TEST_F(JvmSelect, CandidatesComeFromAbsolutePathFoldersThenTheRegistryEachOnce) {
    if (!JavaRegistry::usable()) {
        GTEST_SKIP() << "writes HKEY_LOCAL_MACHINE\\SOFTWARE\\JavaSoft, which only a test "
                        "prefix of Wine may lose";
    }
    const auto j17 = java("j17", "17.0.1"), j21 = java("j21", "21.0.2"),
               j8 = java("j8", "1.8.0_292");
    // A relative PATH entry would run a program of the current folder: it is skipped.
    java("relative", "17.0.0");
    // Saved before the move, so that TearDown can go back even when an assertion ends the test
    // early.
    saved_cwd_ = fs::current_path();
    // From here "relative/javaw.exe" exists and could be started, so its absence from the
    // candidates shows that the entry was skipped and not merely missed.
    fs::current_path(dir_ / "java");
    set_path({"relative", j21.string(), j17.string()});
    // The registry names one installation twice over and two more, one without JavaHome.
    const auto home = [](const fs::path& folder) {
        // Gives a sibling such as "j17-home" for "j17". The registry's copies thus have paths of
        // their own, in the bin/javaw.exe layout expected below a JavaHome.
        return folder.parent_path() / (folder.filename().string() + "-home");
    };
    for (const auto& folder : {j17, j8})
        copy_java_stand_in(folder / "javaw.exe", home(folder) / "bin" / "javaw.exe");
    // Creating it empties the JavaSoft entries and destroying it empties them again, so nothing
    // stays behind when an ASSERT returns early.
    JavaRegistry registry;
    registry.set_string("SOFTWARE\\JavaSoft\\JDK\\21", "JavaHome",
                        j21.parent_path().string() + "/j21-home-absent");
    registry.set_string("SOFTWARE\\JavaSoft\\JDK\\17.0.1", "JavaHome", home(j17).string());
    registry.set_string("SOFTWARE\\JavaSoft\\JRE\\1.8", "JavaHome", home(j8).string());
    // The same home under a second key, with the value name in other letter case, which the
    // Windows registry ignores. It must not add a second candidate.
    registry.set_string("SOFTWARE\\JavaSoft\\JRE\\1.8.0_292", "javahome", home(j8).string());
    registry.add_key("SOFTWARE\\JavaSoft\\Java Runtime Environment\\1.7");
    registry.set_string("SOFTWARE\\JavaSoft\\JDK\\rel", "JavaHome", "relative");

    auto chosen = find_system_jvms(handler_, 17);
    ASSERT_TRUE(chosen);
    // The copy in j17-home has the same version and is equally close, so this also fixes that the
    // earlier candidate wins a tie.
    EXPECT_EQ(chosen->file, j17 / "javaw.exe");
    // On POSIX systems the copy in j17-home is a link to j17's executable and is still listed by
    // itself: duplicates are recognised by path, not by the file a link leads to.
    EXPECT_THAT(handler_.candidates,
                ElementsAre(j21 / "javaw.exe", j17 / "javaw.exe", home(j17) / "bin" / "javaw.exe",
                            home(j8) / "bin" / "javaw.exe"));
}

TEST_F(JvmSelect, TheSameExecutableThroughPathAndRegistryIsProbedOnce) {
    if (!JavaRegistry::usable()) {
        GTEST_SKIP() << "writes HKEY_LOCAL_MACHINE\\SOFTWARE\\JavaSoft, which only a test "
                        "prefix of Wine may lose";
    }
    const auto j17 = java("j17", "17.0.1");
    // A trailing slash must not turn one folder into two candidates.
    set_path({j17.string(), j17.string() + "/"});
    JavaRegistry registry;
    // The ".." leads to the folder above j17, which has no bin/javaw.exe, so this entry adds no
    // candidate.
    registry.set_string("SOFTWARE\\JavaSoft\\JDK\\17", "JavaHome",
                        j17.parent_path().string() + "/j17/..");
    // JavaHome/bin/javaw.exe: give the stand-in that layout too.
    copy_java_stand_in(j17 / "javaw.exe", j17 / "bin" / "javaw.exe");
    registry.set_string("SOFTWARE\\JavaSoft\\JRE\\17", "JavaHome", j17.string());
    registry.set_string("SOFTWARE\\JavaSoft\\JDK\\17b", "JavaHome", j17.string() + "/");
    auto chosen = find_system_jvms(handler_, 17);
    ASSERT_TRUE(chosen);
    // PATH and JavaHome each name their executable twice in different spellings, and each is
    // listed once. The two files differ in path, so both stay.
    EXPECT_THAT(handler_.candidates, ElementsAre(j17 / "javaw.exe", j17 / "bin" / "javaw.exe"));
}

TEST_F(JvmSelect, AFixedFileIsUsedWhateverItsProbeSays) {
    const auto j8 = java("j8", "1.8.0_292");
    auto chosen = select(JvmSelection::Fixed{j8 / "javaw.exe"}, requiring(17));
    ASSERT_TRUE(chosen) << chosen.error().display();
    EXPECT_EQ(chosen->file, j8 / "javaw.exe");
    EXPECT_EQ(chosen->version, "1.8.0_292");
    EXPECT_FALSE(chosen->compatible);
    // No 22 is reported, the event the system search gives for each candidate, so a fixed file is
    // taken without any search.
    EXPECT_THAT(handler_.numbers, ElementsAre(21, 26));
    EXPECT_EQ(handler_.ready_version, "1.8.0_292");

    // A version text without a major version: no version, compatible false.
    const auto early = java("early", "23-ea");
    chosen = select(JvmSelection::Fixed{early / "javaw.exe"}, requiring(17));
    ASSERT_TRUE(chosen) << chosen.error().display();
    EXPECT_FALSE(chosen->version);
    EXPECT_FALSE(chosen->compatible);
    EXPECT_THAT(handler_.numbers, ElementsAre(21, 26));
    EXPECT_EQ(handler_.ready_version, std::nullopt);

    // Even a file that does not exist is returned without an error; the record shows it only by
    // the missing version.
    chosen = select(JvmSelection::Fixed{dir_ / "absent.exe"}, requiring(17));
    ASSERT_TRUE(chosen) << chosen.error().display();
    EXPECT_FALSE(chosen->version);
    EXPECT_FALSE(chosen->compatible);
    EXPECT_THAT(handler_.numbers, ElementsAre(21, 26));
}

TEST_F(JvmSelect, ThePoliciesSearchInTheirOrder) {
    const auto j17 = java("j17", "17.0.1");
    publish_vendor_runtime();
    const fs::path vendor_java = installer_.jvm_root / "java-runtime-gamma" / "bin" / "javaw.exe";
    // Each row gives a policy, whether PATH offers j17, and the expected result with its events.
    // SystemFirst with j17 on PATH expects one 22 for that candidate; without it the vendor's
    // executable is chosen and no 22 appears.
    struct Case {
        JvmSelection policy;
        bool system_has_java;
        std::optional<fs::path> chosen;  // none: JvmNotFound
        std::vector<std::size_t> steps;
    } cases[] = {
        {JvmSelection::System{}, true, j17 / "javaw.exe", {21, 22, 26}},
        {JvmSelection::System{}, false, std::nullopt, {21}},
        {JvmSelection::Mojang{}, true, vendor_java, {21, 26}},
        {JvmSelection::SystemFirst{}, true, j17 / "javaw.exe", {21, 22, 26}},
        {JvmSelection::SystemFirst{}, false, vendor_java, {21, 26}},
        {JvmSelection::MojangFirst{}, true, vendor_java, {21, 26}},
    };
    for (const auto& c : cases) {
        set_path(c.system_has_java ? std::vector<std::string>{j17.string()}
                                   : std::vector<std::string>{});
        auto chosen = select(c.policy, requiring(17));
        EXPECT_EQ(handler_.steps(), c.steps) << c.policy.value.index() << c.system_has_java;
        // Only the System row without Java comes here. The loop then goes on to the next row,
        // since there is no record to look at.
        if (!c.chosen) {
            ASSERT_FALSE(chosen);
            const auto* missing = chosen.error().get_if<BaseError::JvmNotFound>();
            ASSERT_NE(missing, nullptr) << chosen.error().display();
            EXPECT_EQ(missing->major_version, 17u);
            continue;
        }
        ASSERT_TRUE(chosen) << chosen.error().display();
        EXPECT_EQ(chosen->file, *c.chosen);
        EXPECT_TRUE(chosen->compatible);
        // Only the vendor's runtime queues files, and has links (none in this manifest).
        EXPECT_EQ(batch_.len(), *c.chosen == vendor_java ? 1u : 0u);
        EXPECT_EQ(chosen->links.has_value(), *c.chosen == vendor_java);
    }
}

TEST_F(JvmSelect, WithoutAComponentTheVendorIsNeverAsked) {
    const auto j21 = java("j21", "21.0.2");
    publish_vendor_runtime();
    set_path({});
    // The runtime is published and PATH has no Java, so the failure comes from having no component
    // for 18 and not from a missing index.
    auto chosen = select(JvmSelection::Mojang{}, requiring(18));
    ASSERT_FALSE(chosen);
    ASSERT_NE(chosen.error().get_if<BaseError::JvmNotFound>(), nullptr);
    EXPECT_EQ(chosen.error().get_if<BaseError::JvmNotFound>()->major_version, 18u);
    for (JvmSelection policy :
         {JvmSelection(JvmSelection::SystemFirst{}), JvmSelection(JvmSelection::MojangFirst{})}) {
        set_path({j21.string()});
        chosen = select(policy, requiring(18));
        ASSERT_TRUE(chosen) << chosen.error().display();
        EXPECT_EQ(chosen->file, j21 / "javaw.exe");
    }
    // Checked after all three policies, so it covers each of them: the index was there to be
    // fetched, but was never requested.
    EXPECT_EQ(requests(kIndexPath), 0);
}

TEST_F(JvmSelect, AnUnavailableVendorRuntimeFallsBackOrFails) {
    const auto j17 = java("j17", "17.0.1");
    publish_vendor_runtime(false);
    set_path({});
    auto chosen = select(JvmSelection::SystemFirst{}, requiring(17));
    ASSERT_FALSE(chosen);
    // The index arrived but lacks the platform, which counts as having no runtime. With nothing on
    // PATH either, the result is JvmNotFound and not a download error.
    EXPECT_NE(chosen.error().get_if<BaseError::JvmNotFound>(), nullptr);
    EXPECT_EQ(handler_.steps(), (std::vector<std::size_t>{21, 24}));

    set_path({j17.string()});
    chosen = select(JvmSelection::MojangFirst{}, requiring(17));
    ASSERT_TRUE(chosen) << chosen.error().display();
    EXPECT_EQ(chosen->file, j17 / "javaw.exe");
    // The 22 for j17 follows the 24, so PATH was searched only after the vendor had been tried.
    EXPECT_EQ(handler_.steps(), (std::vector<std::size_t>{21, 24, 22, 26}));
}

TEST_F(JvmSelect, AVendorFailureEndsTheStepUnderEveryPolicy) {
    set_path({});
    // No index served at all.
    for (JvmSelection policy :
         {JvmSelection(JvmSelection::SystemFirst{}), JvmSelection(JvmSelection::MojangFirst{}),
          JvmSelection(JvmSelection::Mojang{})}) {
        auto chosen = select(policy, requiring(17));
        ASSERT_FALSE(chosen);
        // A failed download is not treated like a runtime that is not offered. PATH has no Java,
        // so a policy that went on to the system search would end in JvmNotFound; the Download
        // error shows that MojangFirst stops at the failure.
        EXPECT_NE(chosen.error().get_if<BaseError::Download>(), nullptr)
            << chosen.error().display();
        EXPECT_EQ(handler_.steps(), (std::vector<std::size_t>{21}));
    }
}

}  // namespace
}  // namespace windlass::base::test
