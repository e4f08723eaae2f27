/*
 * Runs sync_mods against a fake server that hands out mod files from a folder and checks what is
 * left in the mods folder, what was printed and what was requested. The fixture builds a lock text
 * from the very bytes it serves, so sizes, hashes and URLs agree until a test breaks one of them.
 * Tests then damage files, plant links or odd entries, or make the server answer wrongly, and run
 * the sync. A recurring check is the managed list, the JSON file naming the mods the sync
 * installed: it decides which files a later sync may delete, and it is written last.
 */
#include "main/mods.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../../windlass/tests/support/file_size_limit.hpp"
#include "digest/digest.hpp"
#include "digest/hex.hpp"
#include "main/instance_config.hpp"
#include "planted_files.hpp"
#include "platform/new_file.hpp"
#include "services_fixture.hpp"

namespace quorvale {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using testing::LinkKind;
using testing::read_file;
using testing::Unusual;
using testing::write_file;

std::string sha512_hex(std::string_view bytes) {
    std::string out;
    windlass::digest::append_hex(
        out, windlass::digest::digest_of<windlass::digest::Algorithm::Sha512>(bytes));
    return out;
}

// Keeps the characters a URL may hold unescaped and writes each other byte as a percent sign and
// two hexadecimal digits: "[FORGE] 1" becomes "%5BFORGE%5D%201".
std::string url_escape(std::string_view text) {
    std::string out;
    // Unsigned, because std::isalnum is undefined for negative values, which bytes above 0x7f
    // would be where char is signed.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += fmt::format("%{:02X}", c);
        }
    }
    return out;
}

// Bytes that differ from mod to mod and span several body chunks.
std::string jar_bytes(std::string_view seed, std::size_t size) {
    // Starts like a zip file. These four bytes are present whatever size is asked for, so the
    // result is never shorter than 4; the 5-byte mod is this start and one byte more.
    std::string out = "PK\x03\x04";
    // The state depends on the seed alone, so a name gives the same bytes in each run and a
    // failure can be repeated.
    std::uint32_t state = 2166136261u;
    for (char c : seed)
        state = (state ^ static_cast<unsigned char>(c)) * 16777619u;
    while (out.size() < size) {
        state = state * 1664525u + 1013904223u;
        // Takes the top byte of the state, since the low bits of such a generator repeat after a
        // short period.
        out += static_cast<char>(state >> 24);
    }
    return out;
}

fs::path utf8_name(std::string_view name) {
    // A path made from char8_t text is read as UTF-8 on each platform. From plain char, Windows
    // would read the bytes in its current code page and create another name.
    return fs::path(std::u8string(name.begin(), name.end()));
}

// One entry of the lock and the file behind it. The sync is expected to take the sides "both" and
// "client" and to leave "server" alone. The size and hash in the lock are computed from bytes.
struct TestMod {
    std::string side;
    std::string filename;
    std::string bytes;
};

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        // Text that does not end in a newline still yields its last line, while a final newline
        // adds no empty one: "a\nb\n" and "a\nb" both give a and b.
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// Holds a host folder the server serves, the mods folder under test and an instance whose lock
// matches the host. Tests change these before they call sync, usually to break one part and leave
// the rest valid.
class ModSyncTest : public testing::ServicesTest {
  protected:
    void SetUp() override {
        ServicesTest::SetUp();
        host_ = root_ / "host";
        // Only named here, not created: the sync has to make the folder itself, and one test
        // checks that a bad lock leaves it missing.
        mods_dir_ = root_ / "instance" / "mods";
        fs::create_directories(host_ / "mods");
        serve_host();
        // Three of the four belong on a client. Their order here is not the byte order the sync
        // works in, where capitals come first: Presence, Zeta, alpha. The tests rely on alpha.jar
        // being the last download. The spaces and brackets in one name exercise the escaping in
        // URLs.
        mods_ = {
            {"both", "alpha.jar", jar_bytes("alpha", 300 * 1024)},
            {"client", "Presence Footsteps [FORGE] 1.0.0.jar", jar_bytes("presence", 70 * 1024)},
            {"server", "server-only.jar", jar_bytes("server", 1000)},
            {"both", "Zeta-lib.jar", jar_bytes("zeta", 5)},
        };
        for (const TestMod& mod : mods_)
            write_file(host_ / "mods" / mod.filename, mod.bytes);
        instance_.services = config_;
        instance_.mod_lock = lock_text(mods_);
    }

    // The server serves the host folder, with no answer of a test's own in the way.
    void serve_host() const {
        // Tests that loop call this again, so that an answer set for one round does not serve the
        // next.
        server().reset();
        server().control(
            "config",
            "{\"root\":" + test_support::json_string(windlass::test_support::server_path(host_)) +
                "}");
    }

    std::string mod_url(std::string_view filename) const {
        return server().base_url() + "/mods/" + url_escape(filename);
    }

    // Writes CR LF line ends and null for the fields without a value, so each test also shows that
    // the reader accepts both. Size and hash come from the mod's bytes, even for a mod the host
    // does not have.
    std::string lock_text(const std::vector<TestMod>& mods) const {
        std::string text =
            "{\r\n  \"format\": 1,\r\n  \"minecraft\": \"1.20.1\",\r\n"
            "  \"loader\": \"forge\",\r\n  \"mods\": [";
        for (std::size_t i = 0; i < mods.size(); ++i) {
            const TestMod& mod = mods[i];
            // Doubled braces are literal ones for fmt. The names and URLs have no quotes around
            // their places because json_string supplies them.
            text += fmt::format(
                "{}\r\n    {{\"project_id\": null, \"side\": {}, \"filename\": {}, \"url\": {},"
                " \"size\": {}, \"hashes\": {{\"sha512\": \"{}\", \"sha1\": null}}}}",
                i == 0 ? "" : ",", test_support::json_string(mod.side),
                test_support::json_string(mod.filename),
                test_support::json_string(mod_url(mod.filename)), mod.bytes.size(),
                sha512_hex(mod.bytes));
        }
        return text + "\r\n  ]\r\n}\r\n";
    }

    // The reference points into mods_ and is valid only until a test assigns new mods. An unknown
    // name throws, so a misspelt one cannot pass as empty contents.
    const std::string& bytes_of(std::string_view filename) const {
        for (const TestMod& mod : mods_) {
            if (mod.filename == filename) return mod.bytes;
        }
        throw std::runtime_error("no such test mod");
    }

    // Runs the sync; its standard output as lines.
    std::vector<std::string> sync(std::expected<void, Error>& result) {
        ::testing::internal::CaptureStdout();
        // Standard output is captured around this call alone. GoogleTest allows one capture at a
        // time, so a test that captures by itself, or must not capture, calls sync_mods directly.
        result = sync_mods(instance_, mods_dir_);
        return lines_of(::testing::internal::GetCapturedStdout());
    }
    std::vector<std::string> sync_ok() {
        std::expected<void, Error> result;
        auto lines = sync(result);
        // An EXPECT and not an ASSERT, since the function has to return the lines in any case. The
        // error is read only when the check fails, as a result that succeeded has none.
        EXPECT_TRUE(result) << result.error().one_line();
        return lines;
    }

    // Counts since the last reset of the server, which empties its log as well. Any file under
    // /mods/ counts, including one that was refused.
    std::size_t mod_requests() const {
        std::size_t count = 0;
        for (const auto& entry : log()) {
            count += std::string(entry["path"]).starts_with("/mods/");
        }
        return count;
    }

    // Finds only names ending in .part directly in the mods folder; a temporary file of the list
    // ends in .tmp and is not seen. The iteration throws if the folder is missing, and its order
    // is unspecified.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> parts;
        for (const auto& entry : fs::directory_iterator(mods_dir_)) {
            std::string name = entry.path().filename().string();
            if (name.ends_with(".part")) parts.push_back(name);
        }
        return parts;
    }

    void expect_installed(std::string_view filename) const {
        EXPECT_EQ(read_file(mods_dir_ / filename), bytes_of(filename)) << filename;
    }

    fs::path list_file() const { return mods_dir_ / ".quorvale-managed.json"; }

    // The exact text the sync writes: names in byte order with capitals first, two spaces of
    // indent and no newline at the end. The server's mod is not in it.
    static constexpr std::string_view kList =
        "[\n  \"Presence Footsteps [FORGE] 1.0.0.jar\",\n  \"Zeta-lib.jar\",\n  \"alpha.jar\"\n]";
    // Printed as the last line of a sync that succeeded, also when nothing had to be downloaded.
    // It counts the selected mods, not the downloads.
    static constexpr std::string_view kReady = "Client modpack is ready (3 mods).";

    fs::path host_;
    fs::path mods_dir_;
    std::vector<TestMod> mods_;
    InstanceConfig instance_;
};

TEST_F(ModSyncTest, FirstSyncDownloadsTheSelectionAndTheSecondNothing) {
    EXPECT_THAT(sync_ok(),
                ElementsAre("Downloading Presence Footsteps [FORGE] 1.0.0.jar...",
                            "Downloading Zeta-lib.jar...", "Downloading alpha.jar...", kReady));
    for (auto name : {"alpha.jar", "Presence Footsteps [FORGE] 1.0.0.jar", "Zeta-lib.jar"}) {
        expect_installed(name);
    }
    EXPECT_FALSE(fs::exists(mods_dir_ / "server-only.jar"));
    EXPECT_EQ(read_file(list_file()), kList);
    EXPECT_THAT(leftovers(), ElementsAre());
    EXPECT_EQ(mod_requests(), 3u);

    // Empties the log, so the count below is that of the second sync alone.
    server().reset();
    EXPECT_THAT(sync_ok(), ElementsAre(kReady));
    EXPECT_EQ(mod_requests(), 0u);
    EXPECT_EQ(read_file(list_file()), kList);
}

TEST_F(ModSyncTest, DamagedModsAreFetchedAgainAndThePlayersOwnFilesKept) {
    sync_ok();
    std::string damaged = bytes_of("alpha.jar");
    // Flips one bit and keeps the length, so only the hash can tell the file is damaged. The file
    // written for Zeta-lib is one byte short and differs in size already.
    damaged[1000] ^= 1;
    write_file(mods_dir_ / "alpha.jar", damaged);
    write_file(mods_dir_ / "Zeta-lib.jar", "Zeta");
    write_file(mods_dir_ / "mine.jar", "the player's own");
    // A file of another mod's name that the sync never installed, nor lists.
    write_file(mods_dir_ / "server-only.jar", "kept");
    // The undamaged third mod is not fetched again.
    EXPECT_THAT(sync_ok(),
                ElementsAre("Downloading Zeta-lib.jar...", "Downloading alpha.jar...", kReady));
    expect_installed("alpha.jar");
    expect_installed("Zeta-lib.jar");
    EXPECT_EQ(read_file(mods_dir_ / "mine.jar"), "the player's own");
    EXPECT_EQ(read_file(mods_dir_ / "server-only.jar"), "kept");
    EXPECT_EQ(read_file(list_file()), kList);
}

TEST_F(ModSyncTest, AFileOfTheSelectedNameIsReplacedAndManagedFromThenOn) {
    write_file(mods_dir_ / "alpha.jar", "the player's alpha");
    write_file(mods_dir_ / "Zeta-lib.jar", bytes_of("Zeta-lib.jar"));  // already right
    // The file that was already right costs no download, yet it is named in the list afterwards
    // like the two others.
    EXPECT_THAT(sync_ok(), ElementsAre("Downloading Presence Footsteps [FORGE] 1.0.0.jar...",
                                       "Downloading alpha.jar...", kReady));
    expect_installed("alpha.jar");
    EXPECT_EQ(read_file(list_file()), kList);
}

TEST_F(ModSyncTest, ObsoleteManagedModsAreRemovedFirst) {
    // Mixes the cases the removal has to tell apart: a mod now meant for servers only, one that
    // left the lock, one still selected, one whose file is already gone, a name given twice and a
    // name that is a folder.
    write_file(list_file(),
               R"(["server-only.jar", "old.jar", "alpha.jar", "gone.jar", "old.jar", "folder"])");
    write_file(mods_dir_ / "old.jar", "old");
    write_file(mods_dir_ / "server-only.jar", "server");
    write_file(mods_dir_ / "alpha.jar", bytes_of("alpha.jar"));
    fs::create_directories(mods_dir_ / "folder");
    // Removals come in byte order and before the first download. The name given twice is reported
    // once, the missing file not at all, and the folder is neither deleted nor mentioned.
    EXPECT_THAT(sync_ok(),
                ElementsAre("Removed obsolete mod old.jar", "Removed obsolete mod server-only.jar",
                            "Downloading Presence Footsteps [FORGE] 1.0.0.jar...",
                            "Downloading Zeta-lib.jar...", kReady));
    EXPECT_FALSE(fs::exists(mods_dir_ / "old.jar"));
    EXPECT_FALSE(fs::exists(mods_dir_ / "server-only.jar"));
    EXPECT_TRUE(fs::is_directory(mods_dir_ / "folder"));
    expect_installed("alpha.jar");
    EXPECT_EQ(read_file(list_file()), kList);
}

TEST_F(ModSyncTest, AHostileManagedListDeletesNothingOutsideTheFolder) {
    const std::vector<std::string> names = {"../x",
                                            "..\\x",
                                            "C:\\x",
                                            "C:x",
                                            "CON",
                                            "con.jar",
                                            "a/b",
                                            "a\\b",
                                            "..",
                                            ".",
                                            "",
                                            "name. ",
                                            "x::$DATA",
                                            (root_ / "x").string(),
                                            "../instance/mods/../x"};
    std::string list = "[";
    for (const auto& name : names) {
        // The opening bracket alone has length 1, so the first name gets no comma before it.
        list += (list.size() > 1 ? "," : "") + test_support::json_string(name);
    }
    write_file(list_file(), list + "]");
    // Every name a file could be reached by, inside the folder and beside it.
    write_file(root_ / "instance" / "x", "beside");
    // Several of the names lead here or to the file beside the mods folder, so a deletion through
    // "../x" or the absolute path would show.
    write_file(root_ / "x", "above");
    write_file(mods_dir_ / "a" / "b", "nested");
#ifdef _WIN32
    // Windows holds no file of these names: they reach a device, another drive, a stream
    // or a trimmed name. The files that trimmed names and streams reach stay.
    const auto odd_names = {"name", "x"};
#else
    // Outside Windows a backslash or a colon is an ordinary character, so these files really exist
    // under the listed names. The sync must still refuse the names there, as the files have to be
    // present afterwards.
    const auto odd_names = {"..\\x",   "C:\\x", "C:x",    "CON",
                            "con.jar", "a\\b",  "name. ", "x::$DATA"};
#endif
    for (auto name : odd_names) {
        write_file(mods_dir_ / name, "odd");
    }
    auto lines = sync_ok();
    EXPECT_THAT(lines, ::testing::Each(::testing::Not(HasSubstr("Removed"))));
    EXPECT_EQ(read_file(root_ / "instance" / "x"), "beside");
    EXPECT_EQ(read_file(root_ / "x"), "above");
    EXPECT_EQ(read_file(mods_dir_ / "a" / "b"), "nested");
    for (auto name : odd_names) {
        EXPECT_TRUE(fs::exists(mods_dir_ / name)) << name;
    }
    // The new list holds the installed mods only, so the odd names are gone from it after one
    // sync.
    EXPECT_EQ(read_file(list_file()), kList);
}

TEST_F(ModSyncTest, AnUnreadableManagedListCountsAsEmpty) {
    // One wrong entry spoils the whole list: with ["old.jar", 1] the valid name is not used
    // either. Text after the array, an object in its place and a byte order mark at the start
    // count as unreadable too.
    for (std::string text : {"", "[", "null", "[1]", R"(["old.jar", 1])", R"(["old.jar"] x)",
                             R"({"old.jar": 1})", "\xef\xbb\xbf[\"old.jar\"]"}) {
        SCOPED_TRACE(text);
        write_file(list_file(), text);
        write_file(mods_dir_ / "old.jar", "old");
        // The first round downloads three mods and the later ones none, so only the closing line
        // is common to all.
        EXPECT_THAT(sync_ok(), ::testing::Contains(kReady));
        // The file stays, and as the new list does not name it, later syncs treat it as the
        // player's own.
        EXPECT_TRUE(fs::exists(mods_dir_ / "old.jar"));
        EXPECT_EQ(read_file(list_file()), kList);
    }
}

TEST_F(ModSyncTest, AFailingModHostLeavesNoTemporaryFile) {
    struct Case {
        std::string name;
        int status;
        std::string body;
        std::string message;
        std::string cause;  // a part of it
    };
    const std::string& alpha = bytes_of("alpha.jar");
    std::string changed = alpha;
    changed[alpha.size() / 2] ^= 0x20;
    // An error status is reported as rejected, with the status in the cause. A body that came with
    // status 200 but has the wrong length or hash fails the integrity check, which has no cause.
    const std::vector<Case> cases = {
        {"404", 404, "{\"error\": \"not found\"}", "download rejected for alpha.jar", "404"},
        {"500 with a long body", 500, alpha + alpha, "download rejected for alpha.jar", "500"},
        {"one byte short", 200, alpha.substr(1), "integrity check failed for alpha.jar", ""},
        {"one byte changed", 200, changed, "integrity check failed for alpha.jar", ""},
        {"longer than the lock", 200, alpha + "x", "integrity check failed for alpha.jar", ""},
        {"much longer", 200, alpha + alpha + alpha, "integrity check failed for alpha.jar", ""},
        {"an error page", 200, "<html>oops</html>", "integrity check failed for alpha.jar", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each round with an empty folder, so the other two mods are downloaded again and
        // the old alpha.jar is known to come from this round.
        fs::remove_all(mods_dir_);
        write_file(mods_dir_ / "alpha.jar", "the old alpha");
        write_file(list_file(), R"(["old.jar"])");
        server().answer("/mods/alpha.jar", c.status, c.body);
        std::expected<void, Error> result;
        auto lines = sync(result);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message(), c.message);
        if (!c.cause.empty()) {
            EXPECT_THAT(result.error().causes(), ElementsAre(HasSubstr(c.cause)));
        } else {
            EXPECT_THAT(result.error().causes(), ElementsAre());
        }
        // alpha.jar is the last in order, and its failure ends the sync: the closing line does not
        // follow.
        EXPECT_EQ(lines.back(), "Downloading alpha.jar...");
        EXPECT_THAT(leftovers(), ElementsAre());
        // The old file is still whole, so a download must be complete and checked before it takes
        // the place of what was there.
        EXPECT_EQ(read_file(mods_dir_ / "alpha.jar"), "the old alpha");
        expect_installed("Zeta-lib.jar");  // before it in byte order
        // The list is not written when a mod fails, although the mods before it were installed.
        // The next sync finds those by their contents.
        EXPECT_EQ(read_file(list_file()), R"(["old.jar"])");
    }
}

// A body that runs on past the lock's size is cut off right there: here the host would
// stall after the first extra bytes for longer than the client waits, so reading on would
// end in a time-out instead.
TEST_F(ModSyncTest, ABodyLongerThanTheLockIsStoppedAtTheLocksSize) {
    instance_.services.timeout = std::chrono::seconds(15);
    const std::string& alpha = bytes_of("alpha.jar");
    const std::string body = alpha + std::string(512 * 1024, 'x');
    // The lock promises 300 KiB (307200 bytes). The host sends 64 KiB more and then stalls, at
    // byte 372736 of 831488, for 60 seconds against the client's 15.
    server().route("{\"path\":\"/mods/alpha.jar\",\"body_b64\":\"" + test_support::base64(body) +
                   "\",\"stall_after\":" + std::to_string(alpha.size() + 64 * 1024) +
                   ",\"stall_seconds\":60}");
    std::expected<void, Error> result;
    sync(result);
    ASSERT_FALSE(result);
    // The exact text is what tells the two endings apart: a client that read on would report a
    // failed download instead.
    EXPECT_EQ(result.error().one_line(), "integrity check failed for alpha.jar");
    EXPECT_THAT(leftovers(), ElementsAre());
    EXPECT_FALSE(fs::exists(mods_dir_ / "alpha.jar"));
}

TEST_F(ModSyncTest, AnUnreachableHostIsNamed) {
    // The server's plain-HTTP port does not speak TLS.
    mods_ = {{"client", "alpha.jar", "x"}};
    instance_.mod_lock = lock_text(mods_);
    std::string https_to_http = server().http_base_url();
    // Replaces the four letters of "http", so the host and port stay and only the scheme changes.
    https_to_http.replace(0, 4, "https");
    std::string text = instance_.mod_lock;
    // Changes the first address only, which is enough because this lock has a single mod.
    text.replace(text.find(server().base_url()), server().base_url().size(), https_to_http);
    instance_.mod_lock = text;
    std::expected<void, Error> result;
    sync(result);
    ASSERT_FALSE(result);
    // No answer came at all, so the message differs from the one for an error status. The mod's
    // name is in both.
    EXPECT_EQ(result.error().message(), "cannot download alpha.jar");
    EXPECT_EQ(result.error().causes().size(), 1u);
    EXPECT_THAT(leftovers(), ElementsAre());
}

TEST_F(ModSyncTest, AClientThatCannotBeBuiltEndsTheSyncAfterTheRemovals) {
    instance_.services.extra_ca_file = root_ / "no-such-ca.pem";
    write_file(list_file(), R"(["old.jar"])");
    write_file(mods_dir_ / "old.jar", "old");
    std::expected<void, Error> result;
    // The removal does not need the network and comes first, so it has happened by the time the
    // client fails.
    EXPECT_THAT(sync(result), ElementsAre("Removed obsolete mod old.jar"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "cannot create the HTTPS client");
    EXPECT_EQ(result.error().causes().size(), 1u);
    EXPECT_FALSE(fs::exists(mods_dir_ / "old.jar"));
    // The sync ended before writing the list, so the removed name is still in it. That does no
    // harm: a listed file that is missing is passed over at the next sync.
    EXPECT_EQ(read_file(list_file()), R"(["old.jar"])");
}

// What a killed run left for a mod goes when that mod is downloaded again: the fixed name
// of old and the names of its own of each attempt; so does the list's at its next write.
// Another mod's is left alone, and so is a file that a live run is still writing.
TEST_F(ModSyncTest, LeftoverTemporaryFilesOfAModGoWhenItIsDownloadedAgain) {
    // Longer than alpha.jar itself, 400 KiB against 300, so a download that wrote over this file
    // without emptying it would leave a tail and fail the comparison.
    write_file(mods_dir_ / ".alpha.jar.part", std::string(400 * 1024, 'j'));
    write_file(mods_dir_ / ".alpha.jar.0123456789ab.part", "killed");
    write_file(mods_dir_ / ".server-only.jar.0123456789ab.part", "not selected");
    write_file(mods_dir_ / ".alpha.jar.0123456789xy.part", "not a name the sync gives");
    const fs::path list_leftover = mods_dir_ / "..quorvale-managed.json.0123456789ab.tmp";
    write_file(list_leftover, R"(["old.jar"])");
    // Plays the part of another run in the middle of its download. It has to stay in scope until
    // the last check, as it stands for a file still in use.
    auto live = windlass::platform::FileReplacement::begin(mods_dir_ / "alpha.jar", ".part");
    ASSERT_TRUE(live);
    const std::string live_name = live->path().filename().string();
    sync_ok();
    expect_installed("alpha.jar");
    EXPECT_FALSE(fs::exists(list_leftover));
    // Three files stay: one whose middle part is not hexadecimal, one of a mod that is not
    // downloaded, and the one still held open here.
    EXPECT_THAT(leftovers(),
                ::testing::UnorderedElementsAre(".alpha.jar.0123456789xy.part",
                                                ".server-only.jar.0123456789ab.part", live_name));
}

// Two runs on one folder at once (the window and the command line): neither takes the
// other's download under way for a leftover, and both end with the whole pack. Each stalls
// midway through alpha, so that the other reaches it meanwhile.
TEST_F(ModSyncTest, TwoSyncsAtOnceBothEndWithTheWholePack) {
    const std::string& alpha = bytes_of("alpha.jar");
    server().route("{\"path\":\"/mods/alpha.jar\",\"body_b64\":\"" + test_support::base64(alpha) +
                   "\",\"stall_after\":" + std::to_string(alpha.size() / 2) +
                   ",\"stall_seconds\":2}");
    std::expected<void, Error> first, second;
    ::testing::internal::CaptureStdout();
    // Both threads only read the shared instance and folder path, and each writes a result of its
    // own. One capture surrounds the two, because the fixture's sync would start a second.
    std::thread other([&] { second = sync_mods(instance_, mods_dir_); });
    first = sync_mods(instance_, mods_dir_);
    // The join has to come before second is read and before the capture ends, as the other thread
    // may print until then.
    other.join();
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(first) << first.error().one_line();
    EXPECT_TRUE(second) << second.error().one_line();
    for (std::string_view name :
         {"alpha.jar", "Presence Footsteps [FORGE] 1.0.0.jar", "Zeta-lib.jar"}) {
        expect_installed(name);
    }
    EXPECT_EQ(read_file(list_file()), kList);
    EXPECT_THAT(leftovers(), ElementsAre());
}

// A name from the list is printed clean: the list is a file anyone can write.
TEST_F(ModSyncTest, ObsoleteNamesArePrintedWithoutControlCharacters) {
    // C1's CSI is a name Windows allows; ESC is one only elsewhere.
    std::vector<std::pair<std::string, std::string>> names = {
        {"old\xc2\x9b"
         "2J.jar",
         "Removed obsolete mod old?2J.jar"}};
#ifndef _WIN32
    // ESC and BEL each turn into one question mark, so the rest of the name stays readable.
    names.push_back({"old\x1b]0;owned\x07.jar", "Removed obsolete mod old?]0;owned?.jar"});
#endif
    for (const auto& [name, line] : names) {
        SCOPED_TRACE(line);
        write_file(list_file(), "[" + test_support::json_string(name) + "]");
        write_file(mods_dir_ / utf8_name(name), "old");
        EXPECT_THAT(sync_ok(), ::testing::Contains(line));
        EXPECT_FALSE(fs::exists(mods_dir_ / utf8_name(name)));
    }
}

// A link at the old fixed temporary name or at the target, to a file outside the folder:
// the sync writes only through files it made itself, so the outside file is never written,
// whether the download is then taken or refused, and a taken mod is a file of its own.
TEST_F(ModSyncTest, LinksAtTheTemporaryNameOrTheTargetAreNotWrittenThrough) {
    const fs::path outside = root_ / "outside.jar";
    // Each kind of link is tried at both places, once with a good download and once with a refused
    // one, since the two take different ways through the sync.
    for (LinkKind kind : testing::plantable_links()) {
        for (std::string at : {".alpha.jar.part", "alpha.jar"}) {
            for (bool refused : {false, true}) {
                SCOPED_TRACE(std::string(testing::link_kind_name(kind)) + " at " + at +
                             (refused ? ", download refused" : ""));
                fs::remove_all(mods_dir_);
                write_file(outside, "outside the folder");
                testing::plant_link(kind, outside, mods_dir_ / at);
                // Clears the refusing answer that the round before may have left on the server.
                serve_host();
                if (refused) server().answer("/mods/alpha.jar", 200, "<html>oops</html>");
                std::expected<void, Error> result;
                sync(result);
                EXPECT_EQ(read_file(outside), "outside the folder");
                EXPECT_THAT(leftovers(), ElementsAre());
                if (refused) {
                    ASSERT_FALSE(result);
                    EXPECT_EQ(result.error().one_line(), "integrity check failed for alpha.jar");
                    continue;
                }
                ASSERT_TRUE(result) << result.error().one_line();
                // symlink_status does not follow links, so a symbolic link still in place would
                // fail this check even if it led to a regular file.
                EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(mods_dir_ / "alpha.jar")));
                expect_installed("alpha.jar");
            }
        }
    }
}

// The list is replaced by a new file of its own: a link in its place is replaced, and the
// file it led to is left as it was.
TEST_F(ModSyncTest, ALinkInPlaceOfTheListIsReplacedNotWrittenThrough) {
    const fs::path outside = root_ / "outside.json";
    for (LinkKind kind : testing::plantable_links()) {
        SCOPED_TRACE(testing::link_kind_name(kind));
        fs::remove_all(mods_dir_);
        write_file(outside, R"(["old.jar"])");
        testing::plant_link(kind, outside, list_file());
        write_file(mods_dir_ / "old.jar", "old");
        // Read through the link like any list.
        EXPECT_THAT(sync_ok(), ::testing::Contains("Removed obsolete mod old.jar"));
        // The name was acted on, but the file behind the link still has its old text: the new list
        // went into a file of its own.
        EXPECT_EQ(read_file(outside), R"(["old.jar"])");
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(list_file())));
        EXPECT_EQ(read_file(list_file()), kList);
    }
}

TEST_F(ModSyncTest, AnInterruptedListWriteLeavesTheOldListWhole) {
#ifdef _WIN32
    GTEST_SKIP() << "a write broken off midway needs a file-size limit, which is POSIX-only";
#else
    sync_ok();
    // Every mod is in place, so the list is the one file the sync writes; the limit breaks
    // it off after 16 bytes. Not captured: the capture is a file, which the limit would cut
    // short too.
    auto result = windlass::test_support::with_file_size_limit(
        16, [&] { return sync_mods(instance_, mods_dir_); });
    ASSERT_FALSE(result);
    EXPECT_THAT(result.error().causes(), ElementsAre());
    // Error 27 is EFBIG, the system's answer to a write past the file-size limit. It shows that
    // the sync failed at the limit and not earlier.
    EXPECT_THAT(result.error().message(), HasSubstr("(os error 27)"));
    EXPECT_EQ(read_file(list_file()), kList);
    std::vector<std::string> entries;
    // Goes through the whole folder and not through leftovers, because a temporary file of the
    // list would not end in .part.
    for (const auto& entry : fs::directory_iterator(mods_dir_)) {
        entries.push_back(entry.path().filename().string());
    }
    EXPECT_THAT(entries, ::testing::UnorderedElementsAre(".quorvale-managed.json", "alpha.jar",
                                                         "Zeta-lib.jar",
                                                         "Presence Footsteps [FORGE] 1.0.0.jar"));
#endif
}

// The list's own name, in any case, is never taken for a mod it installed.
TEST_F(ModSyncTest, AListNamingItselfKeepsItself) {
    // The second spelling matters where file names ignore case: there it reaches the list file
    // itself.
    write_file(list_file(), R"([".quorvale-managed.json", ".Quorvale-Managed.JSON", "old.jar"])");
    write_file(mods_dir_ / "old.jar", "old");
    auto lines = sync_ok();
    EXPECT_THAT(lines, ::testing::Contains("Removed obsolete mod old.jar"));
    // Two checks because HasSubstr minds the case, and either spelling might appear in a removal
    // line.
    EXPECT_THAT(lines, ::testing::Each(::testing::Not(HasSubstr("managed"))));
    EXPECT_THAT(lines, ::testing::Each(::testing::Not(HasSubstr("Managed"))));
    EXPECT_EQ(read_file(list_file()), kList);
}

// A list that is no regular file counts as none and is never opened; one past 16 MiB is
// not read and counts as none too, so the player is not stuck with it: it is written anew.
TEST_F(ModSyncTest, OnlyARegularListOfAtMostSixteenMebibytesIsRead) {
    for (Unusual what : testing::plantable_unusual()) {
        SCOPED_TRACE(testing::unusual_name(what));
        fs::remove_all(mods_dir_);
        serve_host();
        write_file(mods_dir_ / "old.jar", "old");
        // The limit is 16 * 1024 * 1024 = 16777216 bytes. The text is a valid list, so if old.jar
        // survives, the list was not used, whatever it said.
        testing::plant_unusual(what, list_file(), 16 * 1024 * 1024, R"(["old.jar"])");
        std::expected<void, Error> result;
        // Opening a FIFO that nobody writes to would block for good, so the sync runs under a
        // guard against hanging.
        auto lines = testing::without_hanging_on(list_file(), [&] { return sync(result); });
        switch (what) {
            // Too large to be read: old.jar is forgotten and stays, and the sync succeeds with a
            // fresh list.
            case Unusual::Sparse:
            case Unusual::OverLimit:
                ASSERT_TRUE(result) << result.error().one_line();
                EXPECT_THAT(lines, ::testing::Contains(std::string(kReady)));
                EXPECT_TRUE(fs::exists(mods_dir_ / "old.jar"));
                EXPECT_EQ(read_file(list_file()), kList);
                break;
            case Unusual::Folder:
                // No list to read, and none can be written in its place.
                ASSERT_FALSE(result);
                EXPECT_THAT(result.error().message(), HasSubstr("(os error "));
                EXPECT_TRUE(fs::exists(mods_dir_ / "old.jar"));
                break;
            // Exactly at the limit the list still counts, so old.jar is removed. This pins the
            // comparison to "more than" and not "at least".
            case Unusual::AtLimit:
                ASSERT_TRUE(result) << result.error().one_line();
                EXPECT_THAT(lines, ::testing::Contains("Removed obsolete mod old.jar"));
                EXPECT_EQ(read_file(list_file()), kList);
                break;
            // Neither is read, and a regular file takes its place. The link is replaced and not
            // followed, which symlink_status confirms.
            case Unusual::Fifo:
            case Unusual::DeviceLink:
                ASSERT_TRUE(result) << result.error().one_line();
                EXPECT_TRUE(fs::exists(mods_dir_ / "old.jar"));
                EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(list_file())));
                EXPECT_EQ(read_file(list_file()), kList);
                break;
        }
    }
}

TEST_F(ModSyncTest, FoldersInTheWayFailWithTheSystemsError) {
    // A folder where the mod belongs cannot be replaced by the finished download, so the sync
    // reports the system's error and leaves the folder alone.
    fs::create_directories(mods_dir_ / "alpha.jar");
    std::expected<void, Error> result;
    sync(result);
    ASSERT_FALSE(result);
    EXPECT_THAT(result.error().causes(), ElementsAre());
    EXPECT_THAT(result.error().message(), HasSubstr("os error"));
    EXPECT_TRUE(fs::is_directory(mods_dir_ / "alpha.jar"));
    EXPECT_THAT(leftovers(), ElementsAre());

    fs::remove(mods_dir_ / "alpha.jar");
    fs::create_directories(list_file());
    auto lines = sync(result);
    ASSERT_FALSE(result);
    EXPECT_THAT(result.error().message(), HasSubstr("os error"));
    // The mods are installed before the list is written, so this one is in place although the sync
    // fails. The closing line is missing, as it would claim success.
    expect_installed("alpha.jar");
    EXPECT_THAT(lines, ::testing::Not(::testing::Contains(kReady)));
}

TEST_F(ModSyncTest, ALockThatCannotServeStopsBeforeTheFolderIsTouched) {
    struct Case {
        std::string lock;
        std::string message;
    };
    std::string wrong_version = instance_.mod_lock;
    // The replacement has the same length, and only the first match changes, which is the lock's
    // own version field near its start.
    wrong_version.replace(wrong_version.find("1.20.1"), 6, "1.20.2");
    std::string wrong_loader = instance_.mod_lock;
    // The quotes are part of the search, so only the loader's value is hit. The name must match in
    // case as well: "Forge" is refused.
    wrong_loader.replace(wrong_loader.find("\"forge\""), 7, "\"Forge\"");
    std::vector<Case> cases = {
        {"[]", "embedded mod lock is invalid"},
        {instance_.mod_lock + "x", "embedded mod lock is invalid"},
        {wrong_version, "embedded mod lock targets an unexpected game version"},
        {wrong_loader, "embedded mod lock targets an unexpected game version"},
    };
    for (std::string bad : {"../evil.jar", "a/b.jar", "C:\\evil.jar", "CON", "nul.jar", ".", ""}) {
        // The mod is for the server side and would not be installed here, yet one bad name makes
        // the whole lock invalid.
        cases.push_back({lock_text({{"server", bad, "x"}}), "embedded mod lock is invalid"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lock);
        instance_.mod_lock = c.lock;
        std::expected<void, Error> result;
        // Nothing is printed: the lock is checked before the first removal or download.
        EXPECT_THAT(sync(result), ElementsAre());
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message(), c.message);
        // The folder does not even get created, so an instance without one stays as it was.
        EXPECT_FALSE(fs::exists(mods_dir_));
    }
    EXPECT_EQ(mod_requests(), 0u);
}

}  // namespace
}  // namespace quorvale
