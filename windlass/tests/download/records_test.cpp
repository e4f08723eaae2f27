// The plain records: texts, debug forms, cache paths, error positions, handler adapters.

#include <cstdlib>

#include "../support/test_env.hpp"
#include "download/batch.hpp"
#include "fixture.hpp"
#include "platform/known_folders.hpp"

namespace windlass::download::test {
namespace {

// Tests the plain records without a server: their texts and debug forms, the walk over the errors
// of a batch result, the paths of cached entries and the passing on of progress. The cached paths
// depend on environment variables, so those tests have a fixture that saves and restores them. The
// first test checks that formatting an error kind gives its display text, while the debug form
// names the variant and its value.
TEST(ErrorKindTest, DisplayAndDebugTexts) {
    struct Case {
        EntryErrorKind kind;
        const char* display;
        const char* debug;
    };
    const Case cases[] = {
        {InvalidSize{}, "invalid size", "InvalidSize"},
        {InvalidSha1{}, "invalid sha1", "InvalidSha1"},
        {InvalidStatus{404}, "invalid status: 404", "InvalidStatus(404)"},
        {InternalError("boom"), "internal: boom",
         "Internal(InternalError { message: \"boom\", code: None })"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.kind.display(), c.display);
        EXPECT_EQ(fmt::format("{}", c.kind), c.display);
        EXPECT_EQ(c.kind.debug(), c.debug);
    }
    // An error with a code adds the system's message after a colon. That wording differs between
    // platforms, so the expected text asks the code for it.
    InternalError with_code("cannot open x", std::make_error_code(std::errc::permission_denied));
    EXPECT_EQ(
        fmt::format("{}", EntryErrorKind(with_code)),
        "internal: cannot open x: " + std::make_error_code(std::errc::permission_denied).message());
}

TEST(RecordsTest, DebugFormsListFieldsInOrder) {
    // The quotes in the url must come out escaped. Optional fields print as Some or None, so the
    // size set below shows as Some(5) while the digest stays None.
    Entry entry("http://h/\"q\"", "/tmp/f");
    EXPECT_EQ(entry.core.debug(), R"(EntryCore { url: "http://h/\"q\"", file: "/tmp/f" })");
    entry.expected_size = 5;
    EXPECT_EQ(entry.debug(),
              R"(Entry { core: EntryCore { url: "http://h/\"q\"", file: "/tmp/f" }, )"
              R"(expected_size: Some(5), expected_sha1: None, use_cache: false, keep_open: false, )"
              R"(max_retries: 2 })");
    EntryError error{entry.core, InvalidStatus{500}};
    EXPECT_EQ(error.debug(),
              "EntryError { core: " + entry.core.debug() + ", kind: InvalidStatus(500) }");
    // A single error becomes a batch result of one entry, with position 0 as its only error.
    auto result = BatchResult::from_entry_error(error);
    EXPECT_EQ(result.debug(), "BatchResult { entries: [Err(" + error.debug() + ")], errors: [0] }");
}

TEST(RecordsTest, ErrorsAreVisitedInOrder) {
    BatchResult result;
    result.entries.emplace_back(EntryError{{"a", "a"}, InvalidSize{}});
    result.entries.emplace_back(EntrySuccess{{"b", "b"}, {}});
    result.entries.emplace_back(EntryError{{"c", "c"}, InvalidSha1{}});
    // The error list holds positions in the entries. The walk follows this list, so the success at
    // position 1 is passed over.
    result.errors = {0, 2};
    std::vector<std::string> urls;
    for (const auto& error : result.iter_errors())
        urls.push_back(error.core.url);
    EXPECT_EQ(urls, (std::vector<std::string>{"a", "c"}));
}

TEST(RecordsDeathTest, ErrorPositionOnSuccessOrPastEndAborts) {
    BatchResult result;
    result.entries.emplace_back(EntrySuccess{{"b", "b"}, {}});
    // The position is valid but points at a success. The walk must abort and not hand out
    // something that isn't an error.
    result.errors = {0};
    EXPECT_DEATH(
        {
            for (const auto& error : result.iter_errors())
                (void)error;
        },
        "holds a success");
    // Now the position itself is out of range: 3 with a single entry. A death test runs its
    // statement in a child process, so the abort above left this one running.
    result.errors = {3};
    EXPECT_DEATH(
        {
            for (const auto& error : result.iter_errors())
                (void)error;
        },
        "past the 1 entries");
}

TEST(RecordsTest, ConstructorTrimsUrlStorage) {
    std::string url = "http://example.invalid/some/long/path.jar";
    // The spare room moves along with the string, so the entry would keep 1000 bytes for 41 if it
    // didn't trim. A very short url would prove nothing, as it sits in the string's built-in
    // buffer.
    url.reserve(1000);
    Entry entry(std::move(url), "f");
    EXPECT_EQ(entry.core.url.capacity(), entry.core.url.size());
    EXPECT_FALSE(entry.use_cache);
    EXPECT_FALSE(entry.keep_open);
    EXPECT_EQ(entry.max_retries, 2);
}

#ifndef _WIN32
// new_cached reads the environment; each case sets what it needs and restores it. On
// Windows the data folder is the known folder, which no variable moves.
class CachedPathTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : {"XDG_DATA_HOME", "HOME", "TMPDIR"}) {
            const char* value = std::getenv(name);
            // The value is copied at once, since a later setenv may invalidate the pointer from
            // getenv. An empty optional marks a variable that was not set, which is not the same
            // as one set to an empty text.
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        dir_ = test_support::make_temp_folder("windlass-cached-");
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value) {
                test_support::set_env(name, *value);
            } else {
                // A variable that was unset before has to be removed again; an empty value would
                // still count as set for later tests.
                test_support::unset_env(name);
            }
        }
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
    fs::path dir_;
};

TEST_F(CachedPathTest, NamedAfterTheUrlInTheDataFolder) {
    test_support::set_env("XDG_DATA_HOME", (dir_ / "data").string());
    const std::string url = "https://example.invalid/a b?c";
    Entry a = Entry::new_cached(url);
    Entry b = Entry::new_cached(url);
    EXPECT_TRUE(a.use_cache);
    EXPECT_EQ(a.core.file, b.core.file);
    EXPECT_EQ(a.core.file, dir_ / "data" / "windlass-cache" / sha1_hex_of(url));
    EXPECT_NE(Entry::new_cached(url + "/").core.file, a.core.file);
    EXPECT_FALSE(fs::exists(dir_ / "data"));  // nothing is created up front

    test_support::unset_env("XDG_DATA_HOME");
    test_support::set_env("HOME", dir_.string());
    EXPECT_EQ(Entry::new_cached(url).core.file,
              dir_ / ".local" / "share" / "windlass-cache" / sha1_hex_of(url));

    Batch batch;
    EXPECT_EQ(batch.push_cached(url).core.file, Entry::new_cached(url).core.file);
}

TEST_F(CachedPathTest, FallsBackToTheTemporaryFolder) {
    test_support::unset_env("XDG_DATA_HOME");
    test_support::set_env("HOME", "relative/home");
    test_support::set_env("TMPDIR", dir_.string());
    EXPECT_EQ(Entry::new_cached("u").core.file, dir_ / "windlass-cache" / sha1_hex_of("u"));
    test_support::unset_env("HOME");
    EXPECT_EQ(Entry::new_cached("u").core.file, dir_ / "windlass-cache" / sha1_hex_of("u"));
}
#else
TEST(CachedPathTest, NamedAfterTheUrlInTheLocalDataFolder) {
    const std::string url = "https://example.invalid/a b?c";
    const auto local = platform::local_app_data();
    ASSERT_TRUE(local);
    Entry a = Entry::new_cached(url);
    EXPECT_TRUE(a.use_cache);
    EXPECT_EQ(a.core.file, *local / "windlass-cache" / sha1_hex_of(url));
    EXPECT_NE(Entry::new_cached(url + "/").core.file, a.core.file);
}
#endif

TEST(HandlersTest, AdaptersPassValuesOn) {
    struct Events final : base::InstallHandler {
        void on_event(const base::InstallEvent& event) override {
            // Gives null for another kind of event. The ASSERT then leaves only this method,
            // nothing is recorded, and the comparison at the end fails too.
            auto* p = event.get_if<base::InstallEvent::TransferProgress>();
            ASSERT_NE(p, nullptr);
            seen.push_back({p->entries_done, p->entries_total, p->bytes_done, p->bytes_total});
        }
        std::vector<Call> seen;
    } events;
    // The call passes through two layers: the forwarder hands it to the adapter, which turns it
    // into an install event.
    DownloadProgressAdapter adapter(events);
    ForwardingDownloadHandler forward(adapter);
    // Four different values show any mix-up in their order, and the largest 32-bit number shows
    // that nothing is narrowed on the way.
    forward.on_progress(1, 2, 3, 4294967295u);
    EXPECT_EQ(events.seen, (std::vector<Call>{{1, 2, 3, 4294967295u}}));
}

}  // namespace
}  // namespace windlass::download::test
