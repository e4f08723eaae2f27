// One entry against the test server: checks, restarts, statuses, revalidation, clean-up.

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <chrono>
#include <thread>

#include "download/client.hpp"
#include "download/transfer.hpp"
#include "fixture.hpp"

namespace windlass::download::test {
namespace {

// Fifteen bytes long, so the size cases below that ask for 16 or 18 must fail and the one that
// asks for 15 must pass.
const std::string kBody = "hello, windlass";

// One row of the table below. An empty `size` or `sha1` leaves that check off in the entry, so a
// row tests just the checks it fills in.
struct CheckCase {
    const char* name;
    std::optional<std::uint32_t> size;
    std::optional<std::string> sha1;
    std::optional<std::string> error;  // display text; none for success
};

TEST_F(DownloadTest, SizeAndDigestChecks) {
    server.route({.path = "/f", .body = kBody});
    const auto n = static_cast<std::uint32_t>(kBody.size());
    // The last row has a matching digest and a wrong size, 18 against 15: a good digest does not
    // make up for a bad size, and the size is what gets reported.
    const CheckCase cases[] = {
        {"unchecked", std::nullopt, std::nullopt, std::nullopt},
        {"right size", n, std::nullopt, std::nullopt},
        {"short size", n + 1, std::nullopt, "invalid size"},
        {"right sha1", n, sha1_hex_of(kBody), std::nullopt},
        {"wrong sha1", std::nullopt, sha1_hex_of("other"), "invalid sha1"},
        {"right sha1 wrong size", n + 3, sha1_hex_of(kBody), "invalid size"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row has a folder of its own, so a file left by one row cannot affect the existence
        // check of another. The test creates none of these folders, so a passing row also shows
        // that the download makes missing parent folders.
        Entry entry(server.url("/f"), dir / "sub" / c.name / "f.bin");
        entry.expected_size = c.size;
        if (c.sha1) entry.expected_sha1 = json::parse_sha1_hex(*c.sha1);
        auto result = fetch(entry);
        if (!c.error) {
            const auto& ok = success(result);
            EXPECT_EQ(ok.inner.size, n);
            EXPECT_EQ(json::sha1_hex(ok.inner.sha1), sha1_hex_of(kBody));
            // `keep_open` was not set, so the result must carry no file handle.
            EXPECT_FALSE(ok.inner.handle.has_value());
            EXPECT_EQ(read_file(entry.core.file), kBody);
        } else {
            EXPECT_EQ(failure(result).kind.display(), *c.error);
            // A failed check must leave nothing at the target path, even though the whole body
            // arrived.
            EXPECT_FALSE(fs::exists(entry.core.file));
        }
    }
}

// Body chunks are written and hashed on the file workers, in order, also across a restart.
TEST_F(DownloadTest, RestartedBodyGivesTheWholeFile) {
    const std::string body = pattern(3 << 20);
    // The first answer stops after 1 MiB of 3 MiB and the next one is whole. If the restart kept
    // the bytes or the hash state of the first attempt, the result would cover 4 MiB and both the
    // size and the digest would be wrong.
    server.route({.path = "/m", .body = body, .cut = 1, .cut_at = 1 << 20});
    Entry entry(server.url("/m"), dir / "w" / "m.bin");
    entry.expected_sha1 = json::parse_sha1_hex(sha1_hex_of(body));
    const auto& ok = success(fetch(entry));
    EXPECT_EQ(ok.inner.size, body.size());
    EXPECT_EQ(read_file(entry.core.file), body);
    EXPECT_EQ(server.count("/m"), 2);
}

TEST_F(DownloadTest, BodyPastExpectedSizeIsStoppedEarly) {
    const std::string big = pattern(8 << 20);
    server.route({.path = "/big", .body = big});
    Entry entry(server.url("/big"), dir / "big");
    // The server offers 8 MiB against an expected 100 bytes, so the overflow shows long before the
    // body ends.
    entry.expected_size = 100;
    RecordingHandler handler;
    auto result = entry.download(handler);
    EXPECT_TRUE(failure(result).kind.is_invalid_size());
    EXPECT_FALSE(fs::exists(entry.core.file));
    // Only what came before the overflow was taken in.
    EXPECT_LE(handler.calls.back().size, 100u);
}

TEST_F(DownloadTest, EmptyBody) {
    server.route({.path = "/empty", .body = ""});
    Entry entry(server.url("/empty"), dir / "empty");
    // Zero is a real expectation here and differs from an unset size: the body must be exactly
    // empty.
    entry.expected_size = 0;
    const auto& ok = success(fetch(entry));
    EXPECT_EQ(ok.inner.size, 0u);
    EXPECT_EQ(json::sha1_hex(ok.inner.sha1), sha1_hex_of(""));
    // Stops the test when the file is missing, because `fs::file_size` throws for a path that does
    // not exist.
    ASSERT_TRUE(fs::exists(entry.core.file));
    EXPECT_EQ(fs::file_size(entry.core.file), 0u);
}

// `cuts` is how many answers break off before a whole one is served. A row succeeds exactly when
// `cuts` is at most `max_retries`, since the first request is not counted as a retry.
struct RestartCase {
    int cuts;
    std::uint8_t max_retries;
    bool ok;
};

TEST_F(DownloadTest, BrokenBodiesRestartUpToTheLimit) {
    const std::string body = pattern(300000, 7);
    // With two retries there are three requests at most. Two cuts leave the third request to
    // succeed; three cuts use up all of them.
    const RestartCase cases[] = {{1, 0, false}, {1, 2, true}, {2, 2, true}, {3, 2, false}};
    int i = 0;
    for (const auto& c : cases) {
        // The cast matters: a `std::uint8_t` would be streamed as a character, not as a number.
        SCOPED_TRACE(::testing::Message()
                     << c.cuts << " cuts, " << int(c.max_retries) << " retries");
        // A new path for each row keeps the request counts apart.
        std::string path = "/cut" + std::to_string(i++);
        server.route({.path = path, .body = body, .cut = c.cuts});
        // `substr(1)` drops the leading slash. Joining `dir` with an absolute path such as "/cut0"
        // would discard `dir` on POSIX systems.
        Entry entry(server.url(path), dir / path.substr(1));
        entry.max_retries = c.max_retries;
        entry.use_cache = true;
        auto result = fetch(entry);
        if (c.ok) {
            EXPECT_EQ(json::sha1_hex(success(result).inner.sha1), sha1_hex_of(body));
            EXPECT_EQ(read_file(entry.core.file), body);
            // Retries that are not needed are not spent: one cut with two retries allowed makes
            // two requests, not three.
            EXPECT_EQ(server.count(path), c.cuts + 1);
        } else {
            // A body that stays broken is reported as an internal error, not as a status, although
            // every answer began with a status line.
            EXPECT_NE(failure(result).kind.internal(), nullptr);
            EXPECT_EQ(server.count(path), c.max_retries + 1);
            EXPECT_FALSE(fs::exists(entry.core.file));
            EXPECT_FALSE(fs::exists(side_file_path(entry.core.file)));
        }
    }
    // Restarts carry no conditional headers even when the first request had them.
}

TEST_F(DownloadTest, RestartAfterRevalidationSendsPlainRequest) {
    const std::string body = pattern(100000, 3);
    fs::path file = dir / "r";
    write_file(file, "old");
    // The side file matches the file, with three bytes and the digest of "old", so the first
    // request can be conditional. Its url "x" is not the entry's, and the stored validator is
    // expected to be sent all the same.
    write_file(side_file_path(file),
               R"({"url":"x","size":3,"sha1":")" + sha1_hex_of("old") + R"(","etag":"\"v0\""})");
    // The server's tag differs from the stored one, so the conditional request is answered with a
    // full 200, which then breaks off.
    server.route({.path = "/r", .body = body, .etag = "\"v1\"", .cut = 1});
    Entry entry(server.url("/r"), file);
    entry.use_cache = true;
    EXPECT_EQ(json::sha1_hex(success(fetch(entry)).inner.sha1), sha1_hex_of(body));
    EXPECT_EQ(server.header("/r", "If-None-Match", 0), "\"v0\"");
    // Index 1 is the restart. By then the download is replacing the old copy, so the restart has
    // to ask for the full body and not whether the old copy is still current.
    EXPECT_EQ(server.header("/r", "If-None-Match", 1), std::nullopt);
}

TEST_F(DownloadTest, StalledBodyCountsAsBroken) {
    // The limit is shared by the whole process, so it is put back to 60 seconds as soon as the
    // fetch returns and before any check can end the test.
    testing::set_stall_timeout(std::chrono::seconds(1));
    const std::string body = pattern(50000, 5);
    server.route({.path = "/slow", .body = body, .stall = 1, .stall_seconds = 4});
    Entry entry(server.url("/slow"), dir / "slow");
    auto started = std::chrono::steady_clock::now();
    auto result = fetch(entry);
    testing::set_stall_timeout(std::chrono::seconds(60));
    EXPECT_EQ(json::sha1_hex(success(result).inner.sha1), sha1_hex_of(body));
    EXPECT_EQ(server.count("/slow"), 2);
    // The server stalls for four seconds. Finishing sooner shows that the client gave up on the
    // silent connection after its one-second limit and restarted, rather than waiting for the
    // stall to pass.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
}

TEST_F(DownloadTest, ServerThatNeverAnswersFails) {
    testing::set_stall_timeout(std::chrono::seconds(1));
    server.route({.path = "/never", .body = "x", .hold = true});
    Entry entry(server.url("/never"), dir / "never");
    auto result = fetch(entry);
    testing::set_stall_timeout(std::chrono::seconds(60));
    // The held requests are released only after `fetch` has returned, so a late answer cannot be
    // what ended the download.
    server.release_all();
    EXPECT_NE(failure(result).kind.internal(), nullptr);
    EXPECT_FALSE(fs::exists(entry.core.file));
}

TEST_F(DownloadTest, StatusOtherThan200LeavesFilesAlone) {
    fs::path file = dir / "kept";
    write_file(file, "old contents");
    // This side file does not describe the file next to it: it claims one byte, and the file has
    // twelve. Even so, a refused status must leave both byte for byte as they were.
    const std::string side = R"({"url":"u","size":1,"sha1":")" + sha1_hex_of("z") + R"("})";
    write_file(side_file_path(file), side);
    // 204 is in the success range but is refused like the others, since only 200 brings a new
    // body.
    for (int status : {404, 500, 204}) {
        SCOPED_TRACE(status);
        server.route({.path = "/gone", .status = status, .body = "error page"});
        Entry entry(server.url("/gone"), file);
        entry.use_cache = true;
        auto result = fetch(entry);
        EXPECT_EQ(failure(result).kind.status(), status);
        EXPECT_EQ(read_file(file), "old contents");
        EXPECT_EQ(read_file(side_file_path(file)), side);
    }
}

TEST_F(DownloadTest, StatusCountsEvenWhenItsBodyBreaks) {
    // The answer came; losing the rest of an error page changes nothing about it.
    fs::path file = dir / "page";
    write_file(file, kBody);
    const std::string side = R"({"url":"u","size":)" + std::to_string(kBody.size()) +
                             R"(,"sha1":")" + sha1_hex_of(kBody) + R"(","etag":"\"old\""})";
    write_file(side_file_path(file), side);
    // The first round has no cached copy and the second has a valid one. An unreachable server may
    // be answered from the cache, as a later test shows, but a 404 that did arrive must win over
    // the cached copy even when its body is lost.
    for (bool cached : {false, true}) {
        SCOPED_TRACE(cached);
        server.route({.path = "/page", .status = 404, .body = "error page", .cut = 1, .cut_at = 0});
        Entry entry(server.url("/page"), cached ? file : dir / "none");
        entry.use_cache = true;
        EXPECT_EQ(failure(fetch(entry)).kind.status(), 404);
    }
    EXPECT_EQ(read_file(file), kBody);
    EXPECT_EQ(read_file(side_file_path(file)), side);
}

TEST_F(DownloadTest, TargetThatCannotBeOpenedIsLeftAlone) {
    // An (empty) folder in the target's place, and a side file that describes nothing.
    fs::path file = dir / "folder";
    fs::create_directories(file);
    write_file(side_file_path(file), "{}");
    // The answer carries a tag, so a download that got as far as recording its validators would
    // have replaced the "{}" checked below.
    server.route({.path = "/o", .body = kBody, .etag = "\"o\""});
    Entry entry(server.url("/o"), file);
    entry.use_cache = true;
    EXPECT_NE(failure(fetch(entry)).kind.internal(), nullptr);
    EXPECT_TRUE(fs::is_directory(file));
    EXPECT_EQ(read_file(side_file_path(file)), "{}");
}

#ifdef _WIN32
using Socket = SOCKET;
constexpr int kShutBoth = SD_BOTH;
void close_socket(Socket socket) {
    ::closesocket(socket);
}
// `SOCKET` is an unsigned type, so a test for a negative value would never catch a failure here.
bool valid_socket(Socket socket) {
    return socket != INVALID_SOCKET;
}
#else
using Socket = int;
constexpr int kShutBoth = SHUT_RDWR;
void close_socket(Socket socket) {
    ::close(socket);
}
bool valid_socket(Socket socket) {
    return socket >= 0;
}
#endif

// Answers its connections in turn with `replies`, byte for byte, then closes each: for
// shapes and sequences the test server does not send.
class RawServer {
  public:
    // Listens on a loopback port and then serves one connection for each reply, in order, on its
    // own thread. Listening starts before the constructor returns, so a client can connect at once
    // even if the thread has not reached `accept` yet.
    explicit RawServer(std::vector<std::string> replies) {
#ifdef _WIN32
        // Winsock has to be started before the first socket call; the destructor holds the
        // matching `WSACleanup`.
        WSADATA data;
        if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("no sockets");
#endif
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // Zeroed, so the port is 0 and the system picks a free one; `getsockname` below reads back
        // which.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener_, 1) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("cannot listen");
        }
        port_ = ntohs(address.sin_port);
        // The thread uses members through `this`, so it is started after the listener and port are
        // set, and the destructor joins it before they go away. The replies are moved into the
        // closure and belong to the thread.
        thread_ = std::thread([this, replies = std::move(replies)] {
            for (const auto& reply : replies) {
                Socket client = ::accept(listener_, nullptr, nullptr);
                // `accept` fails once the destructor shuts the listener down, which ends the
                // thread even when some replies were never asked for.
                if (!valid_socket(client)) return;
                std::string request;
                char buffer[1024];
                // Reads up to the blank line that ends the request headers. The search covers all
                // the text gathered so far, because the four bytes may be split between two `recv`
                // calls.
                while (request.find("\r\n\r\n") == std::string::npos) {
                    auto n = ::recv(client, buffer, sizeof buffer, 0);
                    if (n <= 0) break;
                    request.append(buffer, static_cast<std::size_t>(n));
                }
                (void)::send(client, reply.data(), static_cast<int>(reply.size()), 0);
                ::shutdown(client, kShutBoth);
                close_socket(client);
            }
        });
    }
    ~RawServer() {
        ::shutdown(listener_, kShutBoth);
#ifdef _WIN32
        // Windows wakes a blocked accept only when the socket closes.
        close_socket(listener_);
        thread_.join();
        ::WSACleanup();
#else
        // Joined before the close, so the descriptor number cannot be given to something else
        // while the thread may still use it in `accept`.
        thread_.join();
        close_socket(listener_);
#endif
    }
    // The path is just "/": the server never looks at what was requested, and only the order of
    // the connections decides the reply.
    std::string url() const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/";
    }

  private:
    Socket listener_{};
    int port_ = 0;
    std::thread thread_;
};

TEST_F(DownloadTest, ValidatorsInTrailersAreNotValidators) {
    // One chunk of five bytes, the closing chunk of size 0, and only then the tag, as a trailer
    // field after the body.
    RawServer raw(
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTrailer: ETag\r\n"
         "Connection: close\r\n\r\n5\r\nhello\r\n0\r\nETag: \"t\"\r\n\r\n"});
    Entry entry(raw.url(), dir / "trailed");
    // With the cache on, a tag in the normal headers would produce a side file, so its absence
    // below shows that the trailer was ignored.
    entry.use_cache = true;
    EXPECT_EQ(success(fetch(entry)).inner.size, 5u);
    EXPECT_EQ(read_file(entry.core.file), "hello");
    EXPECT_FALSE(fs::exists(side_file_path(entry.core.file)));
}

TEST_F(DownloadTest, RestartMustBeAnsweredWith200) {
    // The first answer breaks off; the restart gets something else, also a 304 while the
    // first request could revalidate a cached copy. The old file stays whole; its side
    // file goes with the broken body.
    const std::string broken =
        "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: close\r\n\r\nhello";
    const std::pair<const char*, int> answers[] = {
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", 404},
        {"HTTP/1.1 304 Not Modified\r\nConnection: close\r\n\r\n", 304},
    };
    for (auto [answer, status] : answers) {
        SCOPED_TRACE(status);
        fs::path file = dir / "restarted";
        // Written again in each round, since the round before has removed the side file.
        write_file(file, kBody);
        write_file(side_file_path(file), R"({"url":"u","size":)" + std::to_string(kBody.size()) +
                                             R"(,"sha1":")" + sha1_hex_of(kBody) +
                                             R"(","etag":"\"e\""})");
        // The first connection is promised ten bytes and gets five, so the client must restart;
        // the second gets the answer under test. The server lives for one round, so each round
        // starts with the broken reply.
        RawServer raw({broken, answer});
        Entry entry(raw.url(), file);
        entry.use_cache = true;
        // A 304 is an error here although a cached copy exists: the restart was not conditional,
        // so "not modified" does not answer it.
        EXPECT_EQ(failure(fetch(entry)).kind.status(), status);
        EXPECT_EQ(read_file(file), kBody);
        EXPECT_FALSE(fs::exists(side_file_path(file)));
    }
}

TEST_F(DownloadTest, NotModifiedWithoutCachedCopyIsAnError) {
    server.route({.path = "/nm", .status = 304});
    Entry entry(server.url("/nm"), dir / "nm");
    // Nothing is stored for this path, so the request has no validators and a 304 leaves no
    // content to hand out.
    entry.use_cache = true;
    EXPECT_EQ(failure(fetch(entry)).kind.display(), "invalid status: 304");
    EXPECT_FALSE(fs::exists(entry.core.file));
}

TEST_F(DownloadTest, FreshDownloadWritesSideFileThenRevalidates) {
    server.route({.path = "/v", .body = kBody, .etag = "\"abc\""});
    Entry entry(server.url("/v"), dir / "v.json");
    entry.use_cache = true;
    success(fetch(entry));
    // The name is spelled out here to pin it down: ".cache" is added after the full file name and
    // does not replace ".json".
    fs::path side = dir / "v.json.cache";
    // Compares the exact text, so the order of the keys and the `null` for a missing validator are
    // part of the format. The quotes that belong to the tag are escaped inside the JSON string.
    EXPECT_EQ(read_file(side), R"({"url":")" + server.url("/v") + R"(","size":)" +
                                   std::to_string(kBody.size()) + R"(,"sha1":")" +
                                   sha1_hex_of(kBody) +
                                   R"(","etag":"\"abc\"","last_modified":null})");
    EXPECT_EQ(server.header("/v", "If-None-Match"), std::nullopt);

    auto written = fs::last_write_time(entry.core.file);
    RecordingHandler handler;
    const auto& ok = success(entry.download(handler));
    EXPECT_EQ(ok.inner.size, kBody.size());
    EXPECT_EQ(json::sha1_hex(ok.inner.sha1), sha1_hex_of(kBody));
    EXPECT_EQ(server.header("/v", "If-None-Match"), "\"abc\"");
    EXPECT_EQ(server.header("/v", "If-Modified-Since"), std::nullopt);
    // An unchanged time shows that the 304 left the file in place and did not write the same bytes
    // again.
    EXPECT_EQ(fs::last_write_time(entry.core.file), written);
    // A revalidated entry reports just a start and an end: the entry goes from not done to done,
    // and no bytes are counted because none were transferred.
    EXPECT_EQ(handler.calls, (std::vector<Call>{{0, 1, 0, 0}, {1, 1, 0, 0}}));
}

TEST_F(DownloadTest, OnlyLastModifiedStoredSendsOnlyIfModifiedSince) {
    const std::string date = "Wed, 21 Oct 2015 07:28:00 GMT";
    server.route({.path = "/d", .body = kBody, .last_modified = date});
    Entry entry(server.url("/d"), dir / "d");
    entry.use_cache = true;
    success(fetch(entry));
    EXPECT_NE(read_file(side_file_path(entry.core.file)).find("\"etag\":null"), std::string::npos);
    success(fetch(entry));
    EXPECT_EQ(server.count("/d"), 2);
    // The stored date must come back exactly as the server first sent it, not reformatted.
    EXPECT_EQ(server.header("/d", "If-Modified-Since"), date);
    EXPECT_EQ(server.header("/d", "If-None-Match"), std::nullopt);
}

TEST_F(DownloadTest, NoValidatorsNoSideFile) {
    server.route({.path = "/plain", .body = kBody});
    Entry entry(server.url("/plain"), dir / "plain");
    // The cache is on, but the answer has neither a tag nor a date, so there would be nothing to
    // revalidate with later.
    entry.use_cache = true;
    success(fetch(entry));
    EXPECT_FALSE(fs::exists(side_file_path(entry.core.file)));
}

TEST_F(DownloadTest, ChangedFileIsFetchedAgainOver200) {
    server.route({.path = "/c", .body = "first", .etag = "\"1\""});
    Entry entry(server.url("/c"), dir / "c");
    entry.use_cache = true;
    success(fetch(entry));
    // Replaces the route under the same path. The next request still offers tag "1", which no
    // longer matches, so the server sends the new body and both the file and the side file must be
    // replaced.
    server.route({.path = "/c", .body = "second!", .etag = "\"2\""});
    EXPECT_EQ(success(fetch(entry)).inner.size, 7u);
    EXPECT_EQ(read_file(entry.core.file), "second!");
    EXPECT_NE(read_file(side_file_path(entry.core.file)).find("\"etag\":\"\\\"2\\\"\""),
              std::string::npos);
}

TEST_F(DownloadTest, UnreachableServerFallsBackToCachedCopyOnly) {
    // A port that was just free: connection refused.
    std::string closed_url;
    {
        // Lives only inside this block. Once it is destroyed nothing listens on its port, while
        // the address stays well formed.
        TestServer gone;
        closed_url = gone.url("/x");
    }
    fs::path file = dir / "cached";
    write_file(file, kBody);
    write_file(side_file_path(file), R"({"url":"elsewhere","size":)" +
                                         std::to_string(kBody.size()) + R"(,"sha1":")" +
                                         sha1_hex_of(kBody) + R"(","etag":"\"e\""})");
    Entry entry(closed_url, file);
    entry.use_cache = true;
    entry.keep_open = true;
    auto result = fetch(entry);
    // Reading through the handle changes it, and `success` gives a const reference. The cast is
    // allowed because `result` itself is not const.
    auto& ok = const_cast<EntrySuccess&>(success(result));
    EXPECT_EQ(ok.inner.size, kBody.size());
    ASSERT_TRUE(ok.inner.handle.has_value());
    EXPECT_EQ(read_all(*ok.inner.handle), kBody);

    // The same refused connection without a cached copy has nothing to fall back on, so the error
    // reaches the caller.
    Entry uncached(closed_url, dir / "none");
    uncached.use_cache = true;
    EXPECT_NE(failure(fetch(uncached)).kind.internal(), nullptr);
}

TEST_F(DownloadTest, KeptOpenHandleReadsFromFirstByte) {
    const std::string body = pattern(70000, 9);
    server.route({.path = "/k", .body = body, .etag = "\"k\""});
    Entry entry(server.url("/k"), dir / "k");
    entry.keep_open = true;
    entry.use_cache = true;
    for (int round = 0; round < 2; ++round) {  // downloaded, then cached (304)
        SCOPED_TRACE(round);
        auto result = fetch(entry);
        auto& ok = const_cast<EntrySuccess&>(success(result));
        ASSERT_TRUE(ok.inner.handle.has_value());
        // Read without a seek first, so the handle must be handed over at the start of the file,
        // not where the download stopped writing.
        EXPECT_EQ(read_all(*ok.inner.handle), body);
        // Writable after a download, read-only when served from the cached copy; the byte
        // written back is the one already there.
        ASSERT_TRUE(ok.inner.handle->seek(0).has_value());
        // The write is expected to succeed in round 0 and to fail in round 1.
        EXPECT_EQ(ok.inner.handle->write_all(body.data(), 1).has_value(), round == 0);
    }
    EXPECT_EQ(server.count("/k"), 2);
    EXPECT_EQ(server.header("/k", "If-None-Match"), "\"k\"");
}

TEST_F(DownloadTest, ControlCharacterInStoredValidatorIsRefusedBeforeSending) {
    fs::path file = dir / "cc";
    write_file(file, kBody);
    // These are raw strings, so the side file holds JSON escapes, and the line break or the delete
    // character appears only once the JSON is decoded. A decoded line break would end the header
    // field and begin another.
    for (const char* etag : {R"(\"a\r\nX-Evil: 1\")", R"(\"a\u007f\")"}) {
        SCOPED_TRACE(etag);
        write_file(side_file_path(file), std::string(R"({"url":"u","size":)") +
                                             std::to_string(kBody.size()) + R"(,"sha1":")" +
                                             sha1_hex_of(kBody) + R"(","etag":")" + etag + R"("})");
        server.route({.path = "/cc", .body = kBody});
        Entry entry(server.url("/cc"), file);
        entry.use_cache = true;
        EXPECT_NE(failure(fetch(entry)).kind.internal(), nullptr);
        // A count of zero shows that the entry failed before any request went out; it did not fall
        // back to an unconditional one.
        EXPECT_EQ(server.count("/cc"), 0);
    }
}

TEST_F(DownloadTest, TabInStoredValidatorIsSent) {
    fs::path file = dir / "tab";
    write_file(file, kBody);
    // In the raw string `\t` is a JSON escape that decodes to a real tab. HTTP allows a tab inside
    // a field value, so this tag must pass where other control characters are refused.
    write_file(side_file_path(file), R"({"url":"u","size":)" + std::to_string(kBody.size()) +
                                         R"(,"sha1":")" + sha1_hex_of(kBody) +
                                         R"(","etag":"\"a\tb\""})");
    server.route({.path = "/tab", .body = kBody, .etag = "\"a\tb\""});
    Entry entry(server.url("/tab"), file);
    entry.use_cache = true;
    success(fetch(entry));
    EXPECT_EQ(server.header("/tab", "If-None-Match"), "\"a\tb\"");
}

TEST_F(DownloadTest, RedirectsStayOnHttp) {
    server.route({.path = "/target", .body = kBody});
    server.route({.path = "/hop", .redirect = "/target"});
    server.route({.path = "/ftp", .redirect = "ftp://127.0.0.1/file"});
    server.route({.path = "/file", .redirect = "file:///etc/hostname"});
    // The comma operator runs the download first and then yields the path, so the file is read
    // only after `fetch` has succeeded.
    EXPECT_EQ(read_file((success(fetch(Entry(server.url("/hop"), dir / "hop"))), dir / "hop")),
              kBody);
    for (const char* path : {"/ftp", "/file"}) {
        SCOPED_TRACE(path);
        Entry entry(server.url(path), dir / "redirected");
        EXPECT_NE(failure(fetch(entry)).kind.internal(), nullptr);
        EXPECT_FALSE(fs::exists(entry.core.file));
    }
    // The rule holds for the entry's own address too, not just for where a redirect leads.
    EXPECT_NE(failure(fetch(Entry("file:///etc/hostname", dir / "local"))).kind.internal(),
              nullptr);
}

TEST_F(DownloadTest, ProgressOfSingleDownload) {
    const std::string body = pattern(600000, 2);
    server.route({.path = "/p", .body = body, .cut = 1});
    Entry entry(server.url("/p"), dir / "p");
    entry.expected_size = static_cast<std::uint32_t>(body.size());
    RecordingHandler handler;
    success(entry.download(handler));
    const auto& calls = handler.calls;
    // A start, at least one progress call and an end: the checks below index the call before the
    // last.
    ASSERT_GE(calls.size(), 3u);
    const std::uint32_t total = entry.expected_size.value();
    EXPECT_EQ(calls.front(), (Call{0, 1, 0, total}));
    // The cut half stays counted: the sum runs past the body's size.
    EXPECT_EQ(calls.back(), (Call{1, 1, calls[calls.size() - 2].size, total}));
    EXPECT_GT(calls.back().size, body.size());
    // Covers only the calls between the first and the last. The last is left out because it
    // repeats the size of the call before it and only marks the entry as done.
    for (std::size_t i = 1; i + 1 < calls.size(); ++i) {
        EXPECT_EQ(calls[i].count, 0u);
        EXPECT_GT(calls[i].size, calls[i - 1].size);
    }
}

TEST_F(DownloadTest, EntryIsOnlyRead) {
    server.route({.path = "/ro", .body = kBody});
    // Const, so this compiles only if `fetch` accepts an entry it may not change; the result
    // carries its own url and file.
    const Entry entry(server.url("/ro"), dir / "ro");
    auto result = fetch(entry);
    EXPECT_EQ(success(result).core.url, entry.core.url);
    EXPECT_EQ(success(result).core.file, entry.core.file);
    EXPECT_EQ(entry.core.url, server.url("/ro"));
}

TEST_F(DownloadTest, ClientBuildFailureIsRetriedLater) {
    server.route({.path = "/b", .body = kBody});
    // Drops the client that earlier tests may have built, since the forced failure takes effect
    // only when a client is built.
    testing::reset_http_client();
    testing::fail_next_client_build();
    RecordingHandler handler;
    Entry entry(server.url("/b"), dir / "b");
    EXPECT_NE(failure(entry.download(handler)).kind.internal(), nullptr);
    EXPECT_TRUE(handler.calls.empty());

    Batch batch;
    batch.push(server.url("/b"), dir / "b2");
    testing::reset_http_client();
    testing::fail_next_client_build();
    // Without a client the batch fails as a whole, with no per-entry errors, and it keeps its
    // entry so that the caller can try again.
    EXPECT_FALSE(batch.download(handler).has_value());
    EXPECT_EQ(batch.len(), 1u);
    EXPECT_TRUE(handler.calls.empty());

    // The forced failure covered one build only, so the same batch now builds a client and
    // succeeds. Success is what empties it.
    auto retried = batch.download(handler);
    ASSERT_TRUE(retried.has_value());
    EXPECT_TRUE(retried->errors.empty());
    EXPECT_EQ(batch.len(), 0u);
    success(entry.download(handler));
}

}  // namespace
}  // namespace windlass::download::test
