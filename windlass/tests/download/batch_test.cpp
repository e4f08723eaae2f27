// Batches: start order, the concurrency limit, progress reports, results in batch order.

#include <thread>

#include "download/batch.hpp"
#include "download/client.hpp"
#include "fixture.hpp"

namespace windlass::download::test {
namespace {

// Tests batch downloads at two levels. The first tests call the helpers for start order, progress
// step and total size on hand-made entries. The BatchTest cases then run whole batches, with a
// local server behind those that have something to fetch, and compare the results, the server's
// request log and the recorded progress calls with what the batch promises. The helper here gives
// its entries one dummy url and file, since order and sums depend on the sizes alone.
std::vector<Entry> sized(std::initializer_list<std::optional<std::uint32_t>> sizes) {
    std::vector<Entry> out;
    for (auto size : sizes) {
        out.emplace_back("u", "f").expected_size = size;
    }
    return out;
}

TEST(BatchOrderTest, UnsizedFirstThenLargestFirst) {
    // A(10) B(-) C(5) D(-) E(10): sorted C,A,E,B,D; started from the back.
    EXPECT_EQ(start_order(sized({10, std::nullopt, 5, std::nullopt, 10})),
              (std::vector<std::size_t>{2, 0, 4, 1, 3}));
    // Equal sizes keep their batch order in the sorted list. As starting goes from the back, the
    // last of them is the first to start.
    EXPECT_EQ(start_order(sized({3, 3, 3})), (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_TRUE(start_order({}).empty());
}

TEST(BatchOrderTest, StepAndTotal) {
    // The step is a thousandth of the total, rounded down: 1999 gives 1. Below 1000 it is 0, which
    // turns throttling off.
    const std::pair<std::uint32_t, std::uint32_t> steps[] = {
        {0, 0}, {999, 0}, {1000, 1}, {1999, 1}, {2000, 2}, {4294967295u, 4294967}};
    for (auto [total, step] : steps)
        EXPECT_EQ(progress_step(total), step) << total;
    // The sum is kept in 32 bits and an unsized entry adds nothing: 4294967295 + 2 is 4294967297,
    // which wraps to 1.
    EXPECT_EQ(total_expected_size(sized({4294967295u, std::nullopt, 2})), 1u);
}

class BatchTest : public DownloadTest {
  protected:
    std::shared_ptr<HttpClient> client() {
        auto built = http_client();
        EXPECT_TRUE(built.has_value());
        return *built;
    }
};

TEST_F(BatchTest, EmptyBatchReportsOnce) {
    Batch batch;
    RecordingHandler handler;
    auto result = batch.download(handler);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->entries.empty());
    EXPECT_TRUE(result->errors.empty());
    // With no entries the first report is also the last one, so the handler is called once and not
    // twice.
    EXPECT_EQ(handler.calls, (std::vector<Call>{{0, 0, 0, 0}}));
}

TEST_F(BatchTest, ResultsInBatchOrderWithErrorsAscending) {
    Batch batch;
    for (int i = 0; i < 12; ++i) {
        std::string path = "/e" + std::to_string(i);
        std::string body = pattern(1000 + i * 5000, i);
        // Positions 1, 4, 7 and 10 get a 404 and position 6 a wrong digest, which makes the error
        // list 1, 4, 6, 7, 10. Sizes are given only to 0, 4 and 8, so the start order differs from
        // the batch order and the results must be put back in place.
        if (i % 3 == 1) {
            server.route({.path = path, .status = 404});
        } else {
            server.route({.path = path, .body = body});
        }
        auto& entry = batch.push(server.url(path), dir / path.substr(1));
        if (i % 4 == 0) entry.expected_size = static_cast<std::uint32_t>(body.size());
        if (i == 6) entry.expected_sha1 = digest::sha1_of("wrong");
    }
    RecordingHandler handler;
    auto result = batch.download(handler);
    ASSERT_TRUE(result.has_value());
    // The download takes the entries out of the batch and leaves it empty.
    EXPECT_EQ(batch.len(), 0u);
    ASSERT_EQ(result->entries.size(), 12u);
    EXPECT_EQ(result->entries.capacity(), 12u);
    EXPECT_EQ(result->errors, (std::vector<std::size_t>{1, 4, 6, 7, 10}));
    EXPECT_EQ(result->errors.capacity(), result->errors.size());
    for (std::size_t i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        // Successes and failures both carry the core, so the url is checked at each position. The
        // written return type makes the lambda hand out a reference; without it the core would be
        // copied.
        const auto& core = std::visit([](const auto& r) -> const EntryCore& { return r.core; },
                                      result->entries[i]);
        EXPECT_EQ(core.url, server.url("/e" + std::to_string(i)));
        if (auto* ok = std::get_if<EntrySuccess>(&result->entries[i])) {
            EXPECT_EQ(json::sha1_hex(ok->inner.sha1), sha1_hex_of(pattern(1000 + i * 5000, i)));
        }
    }
    std::vector<std::string> kinds;
    for (const auto& error : result->iter_errors())
        kinds.push_back(error.kind.display());
    EXPECT_EQ(kinds, (std::vector<std::string>{"invalid status: 404", "invalid status: 404",
                                               "invalid sha1", "invalid status: 404",
                                               "invalid status: 404"}));
}

// Transfers that start at once into one folder not yet made: each one that finds no folder
// makes it or finds it made by another, and none fails for it.
TEST_F(BatchTest, EntriesIntoOneNewFolderAllLand) {
    server.route({.path = "/small", .body = "body"});
    for (int round = 0; round < 40; ++round) {
        Batch batch;
        const auto folder =
            dir / ("round" + std::to_string(round)) / "a" / "b" / "c" / "d" / "e" / "f" / "g" / "h";
        for (int i = 0; i < 40; ++i) {
            batch.push(server.url("/small"), folder / ("f" + std::to_string(i)));
        }
        NullDownloadHandler handler;
        auto result = batch.download(handler);
        ASSERT_TRUE(result.has_value());
        for (const auto& error : result->iter_errors()) {
            ADD_FAILURE() << error.core.file.string() << ": " << error.kind.display();
        }
    }
}

TEST_F(BatchTest, StartsFromTheBackOfTheSortedOrder) {
    const std::optional<std::uint32_t> sizes[] = {10, std::nullopt, 5, std::nullopt, 10};
    std::vector<Entry> entries;
    const char* names[] = {"A", "B", "C", "D", "E"};
    for (int i = 0; i < 5; ++i) {
        std::string path = std::string("/") + names[i];
        server.route({.path = path, .body = std::string(sizes[i].value_or(3), 'x')});
        entries.emplace_back(server.url(path), dir / names[i]).expected_size = sizes[i];
    }
    NullDownloadHandler handler;
    // The limit of 1 lets one transfer run at a time, so the order of requests in the server's log
    // is the start order.
    auto result = download_batch(std::move(entries), *client(), handler, 1);
    EXPECT_TRUE(result.errors.empty());
    std::string log = server.log_json();
    std::string seen;
    for (std::size_t at = 0; (at = log.find("\"path\": \"/", at)) != std::string::npos; ++at) {
        // The searched text is 10 characters long and ends with the slash of the path, so the
        // character at offset 10 is the entry's one-letter name.
        seen += log[at + 10];
    }
    EXPECT_EQ(seen, "DBEAC");
}

TEST_F(BatchTest, AtMostFortyTransfersAtOnce) {
    Batch batch;
    for (int i = 0; i < 41; ++i) {
        std::string path = "/h" + std::to_string(i);
        server.route({.path = path, .body = "held " + std::to_string(i), .hold = true});
        batch.push(server.url(path), dir / path.substr(1));
    }
    std::optional<std::expected<BatchResult, InternalError>> result;
    RecordingHandler handler;
    // download() blocks until the batch is done, so it needs a thread of its own while this one
    // works the server. Up to the join the checks are EXPECT and not ASSERT: an early return would
    // destroy a joinable std::thread, and that ends the program.
    std::thread runner([&] { result = batch.download(handler); });
    EXPECT_TRUE(server.wait_until([&] { return server.stats().held == 40; }));
    // Reaching 40 does not show that 40 is the limit. The pause gives a 41st request time to
    // arrive before the count is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(server.stats().requests, 40);
    EXPECT_EQ(server.count("/h0"), 0);  // the first position starts last
    // One finished transfer frees one place, and the entry still waiting, /h0, must take it.
    server.release("/h40");
    EXPECT_TRUE(server.wait_until([&] { return server.count("/h0") == 1; }));
    server.release_all();
    runner.join();
    ASSERT_TRUE(result && result->has_value());
    EXPECT_TRUE((*result)->errors.empty());
    EXPECT_EQ(server.stats().peak_active, 40);
    EXPECT_EQ(handler.calls.back().count, 41u);
}

// The invariants of every report sequence: first (0,n,0,total), one forced report per end,
// last (n,n,..), reports between ends only after `step` more bytes.
void check_reports(const std::vector<Call>& calls, std::uint32_t n, std::uint32_t total) {
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), (Call{0, n, 0, total}));
    EXPECT_EQ(calls.back().count, n);
    const std::uint32_t step = progress_step(total);
    std::uint32_t ends = 0;
    for (std::size_t i = 1; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].total_count, n);
        EXPECT_EQ(calls[i].total_size, total);
        // The count may rise by one at most, so two ends can't share a report. A falling count
        // isn't caught here, but then the number of ends and the final count could not both come
        // to n.
        ASSERT_LE(calls[i].count, calls[i - 1].count + 1);
        if (calls[i].count == calls[i - 1].count + 1) {
            ++ends;
        } else {
            // The byte count is 32 bits wide and the subtraction wraps with it. A size that went
            // down would therefore look like a huge step, and with step 0 this check passes for
            // any pair; the next one catches both a fall and a repeat.
            EXPECT_GE(static_cast<std::uint32_t>(calls[i].size - calls[i - 1].size), step);
            EXPECT_GT(calls[i].size, calls[i - 1].size);
        }
    }
    EXPECT_EQ(ends, n);
}

TEST_F(BatchTest, ProgressIsThrottledByStep) {
    Batch batch;
    std::uint32_t total = 0;
    for (int i = 0; i < 6; ++i) {
        std::string path = "/p" + std::to_string(i);
        std::string body = pattern(400000 + i * 1000, i);
        server.route({.path = path, .body = body});
        batch.push(server.url(path), dir / path.substr(1)).expected_size =
            static_cast<std::uint32_t>(body.size());
        total += static_cast<std::uint32_t>(body.size());
    }
    RecordingHandler handler;
    auto result = batch.download(handler);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->errors.empty());
    // The bodies run from 400000 to 405000 bytes and add up to 2415000, so between two ends a
    // report needs at least 2415 more bytes.
    check_reports(handler.calls, 6, total);
    EXPECT_LE(handler.calls.back().size, total);
}

TEST_F(BatchTest, EntriesOfOneTargetRunOneAfterAnother) {
    // Unsized entries start from the back: without the rule the last would go first, and
    // all three would write the file at once.
    Batch batch;
    std::vector<std::string> bodies;
    for (int i = 0; i < 3; ++i) {
        std::string path = "/same" + std::to_string(i);
        bodies.push_back(pattern(2 << 20, 40 + i));
        server.route({.path = path, .body = bodies.back()});
        batch.push(server.url(path), i == 1 ? dir / "sub/../same" : dir / "same");
    }
    server.route({.path = "/other", .body = "other"});
    batch.push(server.url("/other"), dir / "other");
    RecordingHandler handler;
    auto result = batch.download(handler);
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->errors.empty()) << result->debug();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(json::sha1_hex(success(result->entries[i]).inner.sha1), sha1_hex_of(bodies[i]));
    }
    EXPECT_EQ(read_file(dir / "same"), bodies[2]);
    EXPECT_EQ(read_file(dir / "other"), "other");
    for (const auto& name : names_in(dir)) {
        EXPECT_TRUE(name == "other" || name == "same" || name == "sub") << name;
    }
    const std::string log = server.log_json();
    const auto first = log.find("/same0"), second = log.find("/same1"), third = log.find("/same2");
    ASSERT_NE(third, std::string::npos);
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
}

TEST_F(BatchTest, FailedEntryOfOneTargetKeepsTheFileBefore) {
    // The second entry's body fails its check: the first one's file stays in place.
    server.route({.path = "/good", .body = "good body"});
    server.route({.path = "/bad", .body = "bad body"});
    Batch batch;
    batch.push(server.url("/good"), dir / "same");
    batch.push(server.url("/bad"), dir / "same").expected_sha1 =
        json::parse_sha1_hex(sha1_hex_of("expected"));
    NullDownloadHandler handler;
    auto result = batch.download(handler);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->errors, std::vector<std::size_t>{1});
    EXPECT_EQ(read_file(dir / "same"), "good body");
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"same"});
}

TEST_F(BatchTest, UrlWithNulIsRefused) {
    server.route({.path = "/a", .body = "a"});
    Batch batch;
    // The explicit length keeps the NUL and what follows it in the string. Read as a C string,
    // this url would end at /a, which the server does serve, so a cut url would show up as a
    // request and a file.
    batch.push(server.url("/a") + std::string("\0/b", 3), dir / "a");
    RecordingHandler handler;
    auto result = batch.download(handler);
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(result->errors, (std::vector<std::size_t>{0}));
    const auto& error = failure(result->entries[0]);
    EXPECT_NE(error.kind.internal(), nullptr) << error.kind.display();
    EXPECT_EQ(server.count("/a"), 0);
    EXPECT_FALSE(fs::exists(dir / "a"));
}

TEST_F(BatchTest, UnsizedBatchReportsEveryValue) {
    // Step 0: every value and every end reports. Big bodies overflow the bounded channel of
    // values, whose newest value then takes the bytes of the chunks that follow: no sum is
    // lost and no transfer waits.
    Batch batch;
    std::vector<std::string> bodies;
    for (int i = 0; i < 4; ++i) {
        std::string path = "/u" + std::to_string(i);
        bodies.push_back(pattern(3 << 20, 20 + i));
        server.route({.path = path, .body = bodies.back()});
        batch.push(server.url(path), dir / path.substr(1));
    }
    RecordingHandler handler;
    auto result = batch.download(handler);
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->errors.empty());
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(read_file(dir / ("u" + std::to_string(i))), bodies[i]);
    }
    check_reports(handler.calls, 4, 0);
    // The first report and the four ends make five calls. More than five means that values were
    // reported during the transfers too.
    EXPECT_GT(handler.calls.size(), 4u + 1u);
}

TEST_F(BatchTest, TotalSizeWraps) {
    server.route({.path = "/w", .status = 404});
    Batch batch;
    batch.push(server.url("/w"), dir / "w1").expected_size = 4294967295u;
    batch.push(server.url("/w"), dir / "w2").expected_size = 2;
    RecordingHandler handler;
    auto result = batch.download(handler);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->errors, (std::vector<std::size_t>{0, 1}));
    // The total wraps to 1 as above and so the step is 0. Both transfers fail, yet each still
    // counts as an end: the last report must have count 2.
    check_reports(handler.calls, 2, 1);
}

TEST_F(BatchTest, EveryRequestCarriesTheUserAgent) {
    Batch batch;
    for (int i = 0; i < 5; ++i) {
        std::string path = "/ua" + std::to_string(i);
        // Only the first route is cut, once and before the first body byte, so that one entry has
        // to ask again: five entries, six requests.
        server.route({.path = path, .body = "x", .cut = i == 0 ? 1 : 0, .cut_at = 0});
        batch.push(server.url(path), dir / path.substr(1));
    }
    NullDownloadHandler handler;
    ASSERT_TRUE(batch.download(handler).has_value());
    std::string log = server.log_json();
    std::size_t requests = 0, agents = 0;
    for (std::size_t at = 0; (at = log.find("\"method\"", at)) != std::string::npos; ++at)
        ++requests;
    for (std::size_t at = 0;
         (at = log.find(R"(["User-Agent", "windlass/5.0.6"])", at)) != std::string::npos; ++at) {
        ++agents;
    }
    EXPECT_EQ(requests, 6u);  // one restart
    // Equal counts show that the repeated request carries the header as well as the first ones.
    EXPECT_EQ(agents, requests);
}

}  // namespace
}  // namespace windlass::download::test
