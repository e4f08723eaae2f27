// windlass-doc run as a program: what it prints and its exit status.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../support/test_env.hpp"
#include "platform/process.hpp"

namespace {

struct Run {
    std::uint32_t status;
    std::string out;
};

// Runs the tool to its end. A failed start is recorded with EXPECT_TRUE, since ASSERT_TRUE returns
// without a value and cannot stand in a function that gives one; the status is then 999, which no
// test here expects.
Run doc(std::vector<std::string> args) {
    windlass::platform::ProcessOptions options;
    options.program = WINDLASS_DOC_TOOL;
    options.args = std::move(args);
    auto run = windlass::platform::run_and_capture(options);
    EXPECT_TRUE(run) << run.error().message();
    if (!run) return {999, {}};
    return {run->exit_code, run->out};
}

std::string real(const char* relative) {
    return std::string(WINDLASS_REAL_FIXTURES) + "/" + relative;
}

// Each file in a folder of its own: the tests of this program run as separate processes at once.
class TempFile {
  public:
    // folder_ must stay declared before path_: members are initialised in the order of their
    // declaration, and the path is built from the folder.
    explicit TempFile(std::string_view content)
        : folder_(windlass::test_support::make_temp_folder("windlass-doc-test-")),
          path_(folder_ / "document.json") {
        // The unnamed stream is closed at the end of this statement, so a tool started next finds
        // the whole content; binary mode keeps line ends as given.
        std::ofstream(path_, std::ios::binary) << content;
    }
    ~TempFile() { std::filesystem::remove_all(folder_); }
    std::string path() const { return path_.string(); }

  private:
    std::filesystem::path folder_;
    std::filesystem::path path_;
};

// Each dot in the group becomes a folder: a.b:c:1.0:natives@zip lies under a/b/c/1.0/ as
// c-1.0-natives.zip. A valid coordinate prints its own text first, then the paths.
TEST(DocTool, Gav) {
    auto ok = doc({"gav", "a.b:c:1.0:natives@zip"});
    EXPECT_EQ(ok.status, 0u);
    EXPECT_EQ(ok.out,
              "a.b:c:1.0:natives@zip\na/b/c/1.0/c-1.0-natives.zip\na/b/c/1.0/c-1.0-natives.zip\n");
    // "jar" is the extension a coordinate has without an "@", so the printed form drops it.
    auto jar = doc({"gav", "a:b:c@jar"});
    EXPECT_EQ(jar.out, "a:b:c\na/b/c/b-c.jar\na/b/c/b-c.jar\n");
    auto bad = doc({"gav", "a::c"});
    EXPECT_EQ(bad.status, 1u);
    EXPECT_EQ(bad.out, "invalid\n");
}

TEST(DocTool, ReadsEveryKindOfRealDocument) {
    struct Case {
        const char* kind;
        const char* file;
    } cases[] = {
        {"version", "mojang/versions/1.20.1.json"},
        {"version", "forge/1.20.1-47.4.23/version.json"},
        {"asset-index", "mojang/assets/indexes/5.json"},
        {"version-manifest", "mojang/version_manifest_v2.json"},
        {"jvm-index", "mojang/java-runtime/all.json"},
        {"modern-profile", "forge/1.20.1-47.4.23/install_profile.json"},
        {"legacy-profile", "forge/1.7.10-10.13.4.1614-1.7.10/install_profile.json"},
    };
    for (const Case& c : cases) {
        auto run = doc({"read", c.kind, real(c.file)});
        EXPECT_EQ(run.status, 0u) << c.kind << " " << c.file << ": " << run.out;
        EXPECT_EQ(run.out, "ok\n");
    }
}

TEST(DocTool, ReadReportsThePathOfTheFailure) {
    // The entry for bin/java lacks "downloads". Its key is one step of the reported path, slash
    // and all.
    TempFile jvm(R"({"files": {"bin/java": {"type": "file"}}})");
    auto run = doc({"read", "jvm-manifest", jvm.path()});
    EXPECT_EQ(run.status, 1u);
    // rfind from position 0 can match only at the start, so this tests a prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(run.out.rfind("files.bin/java: missing field `downloads`", 0), 0u) << run.out;

    auto wrong_kind =
        doc({"read", "legacy-profile", real("forge/1.20.1-47.4.23/install_profile.json")});
    EXPECT_EQ(wrong_kind.status, 1u);
    EXPECT_EQ(wrong_kind.out.rfind("missing field `install`", 0), 0u) << wrong_kind.out;
}

TEST(DocTool, WriteGivesCompactJsonThatReadsBack) {
    // The empty lists go, "arguments" stays as an empty object, +00:00 turns into Z, and the keys
    // come out in the writer's order, not the source's.
    TempFile source(R"({"id": "x", "libraries": [], "arguments": {"game": [], "jvm": []},
                        "time": "2010-01-01T10:00:00+00:00"})");
    auto run = doc({"write", source.path()});
    EXPECT_EQ(run.status, 0u);
    EXPECT_EQ(run.out, R"({"id":"x","time":"2010-01-01T10:00:00Z","arguments":{}})");

    auto real_doc = doc({"write", real("mojang/versions/1.20.1.json")});
    ASSERT_EQ(real_doc.status, 0u);
    TempFile written(real_doc.out);
    auto again = doc({"write", written.path()});
    EXPECT_EQ(again.status, 0u);
    EXPECT_EQ(again.out.size(), real_doc.out.size());

    TempFile broken(R"({"id": 5})");
    auto failed = doc({"write", broken.path()});
    EXPECT_EQ(failed.status, 1u);
    // Column 8 counts from 1 and is the digit itself: the brace, the four characters of the quoted
    // key, the colon and the space fill columns 1 to 7.
    EXPECT_EQ(failed.out, "id: invalid type: integer `5`, expected a string at line 1 column 8\n");
}

TEST(DocTool, OfflineUser) {
    EXPECT_EQ(doc({"offline-user", "Notch"}).out, "Notch\nb50ad385-829d-3141-a216-7e7d7539ba7f\n");
    // Seventeen characters go in and sixteen come out: the printed name loses the "b".
    auto cut = doc({"offline-user", std::string(16, 'a') + "b"});
    EXPECT_EQ(cut.out, std::string(16, 'a') + "\n7259babb-8b73-37de-88fc-86fa22252071\n");
}

// The table holds on every platform: a parent reached by a backslash, a drive letter and a network
// share are refused on Linux too.
TEST(DocTool, Relative) {
    struct Case {
        const char* path;
        std::uint32_t status;
        const char* out;
    } cases[] = {{"a/b", 0, "ok\n"},
                 {"..\\x", 1, "refused\n"},
                 {"C:x", 1, "refused\n"},
                 {"\\\\srv\\share\\x", 1, "refused\n"},
                 {"./x.json", 0, "ok\n"}};
    for (const Case& c : cases) {
        auto run = doc({"relative", c.path});
        EXPECT_EQ(run.status, c.status) << c.path;
        EXPECT_EQ(run.out, c.out) << c.path;
    }
}

TEST(DocTool, Rules) {
    // The first rule allows everyone, the second forbids Windows versions that start with "10.",
    // the third forbids demo users. A later rule that applies overrides an earlier one.
    TempFile rules(
        R"([{"action":"allow","os":{"name":null,"arch":null,"version":null},"features":{}},
                       {"action":"disallow","os":{"name":"windows","arch":null,"version":"^10\\."},"features":{}},
                       {"action":"disallow","os":{"name":null,"arch":null,"version":null},
                        "features":{"is_demo_user":true}}])");
    // No version is given, so the version pattern does not match and the first rule's answer
    // stands.
    EXPECT_EQ(doc({"rules", rules.path()}).out, "true\n");
    // The second rule takes effect though no system is named: the tool judges rules as for
    // Windows, whatever it runs on.
    EXPECT_EQ(doc({"rules", rules.path(), "--os-version", "10.0.19045"}).out, "false\n");
    EXPECT_EQ(doc({"rules", rules.path(), "--os-version", "6.1.7601"}).out, "true\n");
    EXPECT_EQ(doc({"rules", rules.path(), "--feature", "is_demo_user"}).out, "false\n");
    TempFile empty("[]");
    EXPECT_EQ(doc({"rules", empty.path()}).out, "false\n");
    // Actions are matched by case. An unreadable document gives status 2 here, where "read" and
    // "write" give 1.
    TempFile broken(R"([{"action": "Allow"}])");
    auto failed = doc({"rules", broken.path()});
    EXPECT_EQ(failed.status, 2u);
    EXPECT_EQ(failed.out.rfind("[0].action: unknown variant `Allow`", 0), 0u) << failed.out;
}

TEST(DocTool, UsageErrors) {
    EXPECT_EQ(doc({}).status, 106u);  // CLI11's status for a missing subcommand
    EXPECT_NE(doc({"read", "nonsense", "x"}).status, 0u);
}

}  // namespace
