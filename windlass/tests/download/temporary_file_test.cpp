// Bodies go into a temporary file beside the target and are renamed over it once checked:
// under the target's name there is only ever a whole download, or what was there before.

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <thread>

#include "download/transfer.hpp"
#include "fixture.hpp"
#include "platform/new_file.hpp"

namespace windlass::download::test {
namespace {

bool is_temporary(const std::string& name, std::string_view target_name) {
    return platform::is_file_beside_name(name, target_name, ".part");
}

// Some file of `folder` holds exactly `bytes` bytes: a body has come that far.
bool some_file_holds(const fs::path& folder, std::uintmax_t bytes) {
    for (const auto& name : names_in(folder)) {
        std::error_code error;
        if (fs::file_size(folder / name, error) == bytes && !error) return true;
    }
    return false;
}

TEST_F(DownloadTest, OldTargetStaysWholeUntilTheNewBodyPassed) {
    const std::string body = pattern(200000, 11);
    const std::size_t at = 100000;
    fs::path file = dir / "lib.jar";
    write_file(file, "the old library, whole");
    route_held(server, {.path = "/held", .body = body}, at);
    Entry entry(server.url("/held"), file);
    entry.expected_size = static_cast<std::uint32_t>(body.size());
    entry.expected_sha1 = json::parse_sha1_hex(sha1_hex_of(body));
    std::optional<EntryResult> result;
    std::thread download([&] { result = fetch(entry); });

    const bool reached = server.wait_until([&] { return some_file_holds(dir, at); });
    const std::string meanwhile = read_file(file);
    const auto names = names_in(dir);
    server.release("/held");
    download.join();

    EXPECT_TRUE(reached);
    EXPECT_EQ(meanwhile, "the old library, whole");
    ASSERT_EQ(names.size(), 2u);
    EXPECT_TRUE(is_temporary(names[0], "lib.jar")) << names[0];
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(success(*result).inner.size, body.size());
    EXPECT_EQ(read_file(file), body);
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"lib.jar"});
}

#ifndef _WIN32
// Killing the downloading process takes fork, which Windows lacks; the test above shows
// the same moment in the transfer under Wine.
TEST_F(DownloadTest, KilledRunLeavesNoPartialFileUnderTheName) {
    const std::string body = pattern(200000, 12);
    const std::size_t at = 100000;
    route_held(server, {.path = "/killed", .body = body}, at);
    fs::path file = dir / "lib.jar";
    Entry entry(server.url("/killed"), file);
    const pid_t child = ::fork();
    if (child == 0) {
        NullDownloadHandler handler;
        (void)entry.download(handler);
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    const bool reached = server.wait_until([&] { return some_file_holds(dir, at); });
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    server.release("/killed");

    EXPECT_TRUE(reached);
    EXPECT_FALSE(fs::exists(file));
    // Only the killed run's own temporary file is left, under a name of its own.
    const auto left = names_in(dir);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(is_temporary(left[0], "lib.jar")) << left[0];
    // The next fetch of the file takes it away.
    server.route({.path = "/again", .body = body});
    auto again = fetch(Entry(server.url("/again"), file));
    EXPECT_EQ(success(again).inner.size, body.size());
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"lib.jar"});
}
#endif

// What killed runs left beside a target (its body's and its side file's temporary files)
// goes when the target is fetched again; a temporary file that a live run is still writing
// stays, and so does another target's.
TEST_F(DownloadTest, LeftoversOfATargetGoWhenItIsFetchedButNotFilesStillBeingWritten) {
    const std::string body = pattern(5000, 14);
    server.route({.path = "/cached", .body = body, .etag = "\"v1\""});
    fs::path file = dir / "lib.jar";
    for (const char* name : {".lib.jar.0123456789ab.part", ".lib.jar.cache.0123456789ab.part"}) {
        write_file(dir / name, "killed");
    }
    write_file(dir / ".other.jar.0123456789ab.part", "another target's");
    auto live = platform::create_file_beside(file, ".part");
    ASSERT_TRUE(live);
    Entry entry(server.url("/cached"), file);
    entry.use_cache = true;
    auto result = fetch(entry);
    EXPECT_EQ(success(result).inner.size, body.size());
    auto names = names_in(dir);
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = {
        ".other.jar.0123456789ab.part", live->path.filename().string(), "lib.jar", "lib.jar.cache"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
}

struct CutCase {
    const char* name;
    bool old_target;
    bool use_cache;
    std::uint8_t max_retries;
    bool ok;
};

TEST_F(DownloadTest, CutBodyLeavesNoTemporaryFile) {
    const std::string body = pattern(300000, 13);
    const std::string old = "old contents";
    const CutCase cases[] = {
        {"nothing before", false, false, 0, false},
        {"an old file", true, false, 0, false},
        {"an old cached file", true, true, 0, false},
        {"restarted", true, true, 1, true},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "/cut" + std::to_string(i++);
        server.route({.path = path, .body = body, .cut = 1});
        const fs::path folder = dir / path.substr(1);
        const fs::path file = folder / "f";
        fs::create_directories(folder);
        if (c.old_target) write_file(file, old);
        if (c.use_cache) {
            write_file(side_file_path(file), R"({"url":"u","size":)" + std::to_string(old.size()) +
                                                 R"(,"sha1":")" + sha1_hex_of(old) +
                                                 R"(","etag":"\"v0\""})");
        }
        Entry entry(server.url(path), file);
        entry.use_cache = c.use_cache;
        entry.max_retries = c.max_retries;
        auto result = fetch(entry);
        if (c.ok) {
            EXPECT_EQ(success(result).inner.size, body.size());
            EXPECT_EQ(read_file(file), body);
        } else {
            EXPECT_NE(failure(result).kind.internal(), nullptr);
            EXPECT_EQ(fs::exists(file), c.old_target);
            if (c.old_target) {
                EXPECT_EQ(read_file(file), old);
            }
            // A broken body still drops the side file.
            EXPECT_FALSE(fs::exists(side_file_path(file)));
        }
        for (const auto& name : names_in(folder))
            EXPECT_FALSE(is_temporary(name, "f")) << name;
    }
}

struct OldTargetCheckCase {
    const char* name;
    std::optional<std::uint32_t> size;
    std::optional<std::string> sha1;
    const char* error;
};

TEST_F(DownloadTest, FailedChecksLeaveTheOldTargetAlone) {
    const std::string body = "a new body of 25 bytes...";
    const auto n = static_cast<std::uint32_t>(body.size());
    server.route({.path = "/n", .body = body});
    const OldTargetCheckCase cases[] = {
        {"body shorter than expected", n + 1, std::nullopt, "invalid size"},
        {"body longer than expected", n - 1, std::nullopt, "invalid size"},
        {"other sha1", n, sha1_hex_of("other"), "invalid sha1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir / c.name;
        write_file(folder / "f", "old whole file");
        Entry entry(server.url("/n"), folder / "f");
        entry.expected_size = c.size;
        if (c.sha1) entry.expected_sha1 = json::parse_sha1_hex(*c.sha1);
        EXPECT_EQ(failure(fetch(entry)).kind.display(), c.error);
        EXPECT_EQ(read_file(folder / "f"), "old whole file");
        EXPECT_EQ(names_in(folder), std::vector<std::string>{"f"});
    }
}

struct LinkCase {
    const char* name;
    bool symbolic;
    bool side_file;  // the link stands in the side file's place, not the target's
};

TEST_F(DownloadTest, LinksAtTheTargetAreReplacedNotWrittenThrough) {
    const std::string body = pattern(20000, 14);
    server.route({.path = "/l", .body = body, .etag = "\"l\""});
    const LinkCase cases[] = {
        {"hard link", false, false},
        {"hard link as side file", false, true},
#ifndef _WIN32
        // Wine makes no symbolic links.
        {"symbolic link", true, false},
        {"symbolic link as side file", true, true},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir / c.name;
        const fs::path victim = folder / "elsewhere" / "victim";
        write_file(victim, "somebody else's file");
        const fs::path file = folder / "f";
        const fs::path link = c.side_file ? side_file_path(file) : file;
        if (c.symbolic) {
            fs::create_symlink(victim, link);
        } else {
            fs::create_hard_link(victim, link);
        }
        Entry entry(server.url("/l"), file);
        entry.use_cache = true;
        EXPECT_EQ(success(fetch(entry)).inner.size, body.size());
        EXPECT_EQ(read_file(victim), "somebody else's file");
        EXPECT_EQ(read_file(file), body);
        EXPECT_NE(read_file(side_file_path(file)).find("\"etag\":\"\\\"l\\\"\""),
                  std::string::npos);
        EXPECT_FALSE(fs::is_symlink(link));
        EXPECT_EQ(fs::hard_link_count(link), 1u);
        EXPECT_EQ(names_in(folder), (std::vector<std::string>{"elsewhere", "f", "f.cache"}));
    }
}

TEST_F(DownloadTest, KeptOpenHandleIsTheRenamedTarget) {
    const std::string body = pattern(50000, 15);
    server.route({.path = "/k", .body = body});
    Entry entry(server.url("/k"), dir / "k");
    entry.keep_open = true;
    auto ok = success(fetch(entry));
    ASSERT_TRUE(ok.inner.handle.has_value());
    EXPECT_EQ(read_all(*ok.inner.handle), body);
    ASSERT_TRUE(ok.inner.handle->seek(0).has_value());
    ASSERT_TRUE(ok.inner.handle->write_all("X", 1).has_value());
    EXPECT_EQ(read_file(entry.core.file), "X" + body.substr(1));
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"k"});
}

// Windows renames over no open file: the old one is moved aside first.
TEST_F(DownloadTest, TargetHeldOpenIsStillReplaced) {
    server.route({.path = "/o1", .body = "the first body"});
    server.route({.path = "/o2", .body = "the second body"});
    const fs::path file = dir / "o";
    Entry first(server.url("/o1"), file);
    first.keep_open = true;
    auto held = success(fetch(first));
    ASSERT_TRUE(held.inner.handle.has_value());
    Entry second(server.url("/o2"), file);
    EXPECT_EQ(success(fetch(second)).inner.size, 15u);
    EXPECT_EQ(read_file(file), "the second body");
    EXPECT_EQ(read_all(*held.inner.handle), "the first body");
    held.inner.handle->close();
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"o"});
}

}  // namespace
}  // namespace windlass::download::test
