// windlass-doc run as a program: what it prints and its exit status.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/process.hpp"

namespace {

struct Run {
    std::uint32_t status;
    std::string out;
};

Run doc(std::vector<std::string> args) {
    windlass::platform::ProcessOptions options;
    options.program = WINDLASS_DOC_TOOL;
    options.args = std::move(args);
    auto run = windlass::platform::run_and_capture(options);
    EXPECT_TRUE(run) << run.error().message();
    if (!run) return {999, {}};
    return {run->exit_code, run->out};
}

std::string real(const char* relative) { return std::string(WINDLASS_REAL_FIXTURES) + "/" + relative; }

class TempFile {
public:
    explicit TempFile(std::string_view content)
        : path_(std::filesystem::temp_directory_path() /
                ("windlass-doc-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                 "-" + std::to_string(counter_++) + ".json")) {
        std::ofstream(path_, std::ios::binary) << content;
    }
    ~TempFile() { std::filesystem::remove(path_); }
    std::string path() const { return path_.string(); }

private:
    static inline int counter_ = 0;
    std::filesystem::path path_;
};

TEST(DocTool, Gav) {
    auto ok = doc({"gav", "a.b:c:1.0:natives@zip"});
    EXPECT_EQ(ok.status, 0u);
    EXPECT_EQ(ok.out, "a.b:c:1.0:natives@zip\na/b/c/1.0/c-1.0-natives.zip\na/b/c/1.0/c-1.0-natives.zip\n");
    auto jar = doc({"gav", "a:b:c@jar"});
    EXPECT_EQ(jar.out, "a:b:c\na/b/c/b-c.jar\na/b/c/b-c.jar\n");
    auto bad = doc({"gav", "a::c"});
    EXPECT_EQ(bad.status, 1u);
    EXPECT_EQ(bad.out, "invalid\n");
}

TEST(DocTool, UsageErrors) {
    EXPECT_EQ(doc({}).status, 106u);  // CLI11's status for a missing subcommand
    EXPECT_NE(doc({"read", "nonsense", "x"}).status, 0u);
}

}  // namespace
