/*
 * Downloads a batch of entries with a limited number running at once, or one entry alone, and
 * blocks the caller until the end. Running transfers feed two queues, byte counts and results; the
 * scheduler's loop starts entries, turns the runtime while both queues are empty, then takes one
 * item and reports progress. Results are kept by the entry's place in the batch, whatever order
 * the transfers end in. Entries that share a target file are chained so that they run one by one.
 */
#include "download/batch.hpp"

#include <algorithm>
#include <deque>
#include <memory>
#include <random>
#include <string_view>
#include <unordered_map>

#include "download/transfer.hpp"
#include "runtime/runtime.hpp"

namespace windlass::download {
namespace {

// Long enough to cost nothing, short enough to notice a lost wake-up.
constexpr int kTurnTimeoutMs = 1000;

// Serves one batch: run() moves the results out, so it is called once. The transfers hold
// references to this object and to the entries, so neither may move while it runs.
class Scheduler final : public ProgressSink {
  public:
    Scheduler(runtime::Runtime& runtime, const HttpClient& client, std::vector<Entry>& entries,
              DownloadHandler& handler, std::size_t concurrency)
        : runtime_(runtime),
          client_(client),
          entries_(entries),
          handler_(handler),
          concurrency_(std::max<std::size_t>(concurrency, 1)),
          capacity_(2 * concurrency_),
          transfers_(entries.size()),
          results_(entries.size()),
          next_same_target_(entries.size(), kNone),
          blocked_(entries.size(), false),
          held_(entries.size(), false),
          random_(std::random_device{}() | 1) {
        link_same_targets();
    }

    BatchResult run() {
        const auto n = static_cast<std::uint32_t>(entries_.size());
        const std::uint32_t total = total_expected_size(entries_);
        const std::uint32_t step = progress_step(total);
        std::vector<std::size_t> order = start_order(entries_);
        std::size_t running = 0;
        std::uint32_t finished = 0;
        std::uint32_t size = 0;
        std::uint32_t last_reported = 0;
        bool forced = false;

        while (finished < n || running > 0) {
            // Fills the free slots, released entries first. The first entry of each target is not
            // blocked, so as long as entries are unfinished at least one transfer runs after this
            // loop, and the wait below can end.
            while (running < concurrency_ && (!ready_.empty() || !order.empty())) {
                std::size_t position;
                if (!ready_.empty()) {
                    position = ready_.front();
                    ready_.pop_front();
                } else {
                    // Taken from the back of start_order: entries of unknown size first, then from
                    // the largest to the smallest.
                    position = order.back();
                    order.pop_back();
                    if (blocked_[position]) {
                        // The entry leaves the order for good, and release_same_target queues it
                        // later. It takes no slot, so the loop goes on to another entry.
                        held_[position] = true;
                        continue;
                    }
                }
                spawn(position);
                ++running;
            }
            // A turn may end without queuing anything, hence the loop.
            while (values_.empty() && ends_.empty())
                runtime_.turn(kTurnTimeoutMs);

            // One item per round. When both queues hold something, a random bit picks, so a stream
            // of byte counts can't keep results waiting for long, nor the reverse.
            bool take_value = !values_.empty();
            if (take_value && !ends_.empty()) take_value = (next_random() & 1) != 0;
            if (take_value) {
                size += values_.front();
                values_.pop_front();
            } else {
                // The pair is moved into a local before pop_front destroys the queue's element.
                auto [position, result] = std::move(ends_.front());
                ends_.pop_front();
                // The transfer is destroyed here rather than in its completion callback, which
                // runs while the transfer is still at work.
                transfers_[position].reset();
                results_[position] = std::move(result);
                release_same_target(position);
                --running;
                ++finished;
                forced = true;
            }
            // The end of an entry is reported at once, bytes only when at least a step has come in
            // since the last report. The unsigned difference survives a wrap of size: from
            // 4294967290 to 4 it gives 10.
            if (forced || static_cast<std::uint32_t>(size - last_reported) >= step) {
                handler_.on_progress(finished, n, size, total);
                last_reported = size;
                forced = false;
            }
        }
        // Values still queued are left unread: the last report stands.

        BatchResult out;
        out.entries.reserve(results_.size());
        for (std::size_t i = 0; i < results_.size(); ++i) {
            // Each slot is filled by now, since finished counted one result per entry. The error
            // check must precede the move on the next line; errors ends up in ascending order.
            if (std::holds_alternative<EntryError>(*results_[i])) out.errors.push_back(i);
            out.entries.push_back(std::move(*results_[i]));
        }
        out.errors.shrink_to_fit();
        return out;
    }

    // The channel of values is bounded, but a full one never holds a transfer back: the
    // bytes join the newest queued value, which keeps every sum, the throttling and the
    // wrapping (pausing would make libcurl copy the held-back chunk, which cost more).
    void add_bytes(std::uint32_t bytes) override {
        // With a concurrency of 4 the queue holds 8 values, and a further 100 bytes are added to
        // the last one. The capacity is at least 2, so a full queue has a last value.
        if (values_.size() < capacity_) {
            values_.push_back(bytes);
        } else {
            values_.back() += bytes;
        }
    }

  private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    // True when the path is its own lexically normal form for certain: only preferred
    // separators, none doubled, and no "." or ".." component. Normalizing every target
    // costs more than the rest of scheduling a batch of small files.
    static bool looks_normal(const std::filesystem::path::string_type& text) {
        using Char = std::filesystem::path::value_type;
        constexpr Char separator = std::filesystem::path::preferred_separator;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const Char c = text[i];
            // Where "/" is not the preferred separator, normalizing rewrites it, so the text would
            // change.
            if (c == Char('/') && separator != Char('/')) return false;
            if (c == separator && i + 1 < text.size() && text[i + 1] == separator) return false;
            const bool starts_component = i == 0 || text[i - 1] == separator;
            if (starts_component && c == Char('.')) {
                // Refuses a component that is exactly "." or "..". In ".minecraft" dots is 1 and
                // "m" follows instead of a separator, so the name passes.
                const std::size_t dots = i + 1 < text.size() && text[i + 1] == Char('.') ? 2 : 1;
                if (i + dots == text.size() || text[i + dots] == separator) return false;
            }
        }
        return true;
    }

    // Entries of one target run one after the other, in batch order: two at once would
    // each report their own body while the file holds a mix of both.
    void link_same_targets() {
        using Text = std::filesystem::path::string_type;
        // Keys view the entries' own paths; only the paths that need normalizing are copied.
        std::unordered_map<std::basic_string_view<Text::value_type>, std::size_t> last;
        last.reserve(entries_.size());
        // A deque, because the map's keys view these strings: growing at the end leaves earlier
        // elements in place, while a vector would move them.
        std::deque<Text> normalized;
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            const std::filesystem::path& file = entries_[i].core.file;
            const Text* key = &file.native();
            if (!looks_normal(*key))
                key = &normalized.emplace_back(file.lexically_normal().native());
            auto [at, inserted] = last.try_emplace(*key, i);
            if (inserted) continue;
            // If entries 0, 2 and 5 share a target, 0 links to 2 and 2 to 5; entries 2 and 5 start
            // out blocked. The map keeps the latest entry of each target as the one to link from.
            next_same_target_[at->second] = i;
            blocked_[i] = true;
            at->second = i;
        }
    }

    // Called when an entry has ended, whether or not it failed. A successor that was not held is
    // still in the start order and begins at its normal turn, now that it is unblocked.
    void release_same_target(std::size_t position) {
        const std::size_t next = next_same_target_[position];
        if (next == kNone) return;
        blocked_[next] = false;
        if (held_[next]) ready_.push_back(next);
    }

    void spawn(std::size_t position) {
        transfers_[position] = std::make_unique<Transfer>(
            runtime_, client_, entries_[position], *this, [this, position](EntryResult result) {
                // Only queues the result; run() does the bookkeeping after the runtime's turn.
                ends_.emplace_back(position, std::move(result));
            });
        transfers_[position]->start();
    }

    // A xorshift generator. A state of zero would stay zero, so the constructor sets the seed's
    // lowest bit.
    std::uint64_t next_random() {
        random_ ^= random_ << 13;
        random_ ^= random_ >> 7;
        random_ ^= random_ << 17;
        return random_;
    }

    runtime::Runtime& runtime_;
    const HttpClient& client_;
    std::vector<Entry>& entries_;
    DownloadHandler& handler_;
    std::size_t concurrency_;
    // Computed from concurrency_, so it must stay declared after it.
    std::size_t capacity_;
    std::vector<std::unique_ptr<Transfer>> transfers_;
    std::vector<std::optional<EntryResult>> results_;
    std::vector<std::size_t> next_same_target_;  // the next entry of the same target
    std::vector<bool> blocked_;      // an earlier entry of the same target has not ended
    std::vector<bool> held_;         // its turn came while blocked
    std::deque<std::size_t> ready_;  // held entries free to start
    std::deque<std::uint32_t> values_;
    std::deque<std::pair<std::size_t, EntryResult>> ends_;
    std::uint64_t random_;
};

// Reports each chunk of a single download as it arrives, without the scheduler's step. The counter
// wraps at 32 bits.
class CountingSink final : public ProgressSink {
  public:
    CountingSink(DownloadHandler& handler, std::uint32_t total)
        : handler_(handler), total_(total) {}

    void add_bytes(std::uint32_t bytes) override {
        counter_ += bytes;
        handler_.on_progress(0, 1, counter_, total_);
    }
    std::uint32_t counter() const { return counter_; }

  private:
    DownloadHandler& handler_;
    std::uint32_t total_;
    std::uint32_t counter_ = 0;
};

}  // namespace

std::vector<std::size_t> start_order(const std::vector<Entry>& entries) {
    std::vector<std::size_t> order(entries.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Ascending by size, with unknown sizes last; equal ones keep their batch order. Sizes 5, none
    // and 9 give the order 0, 2, 1, which the scheduler, reading from the back, starts as 1, 2, 0.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const auto& sa = entries[a].expected_size;
        const auto& sb = entries[b].expected_size;
        return sa && (!sb || *sb > *sa);
    });
    return order;
}

// An entry without a size counts as 0, so the bytes received may exceed this total. The sum wraps
// at 32 bits.
std::uint32_t total_expected_size(const std::vector<Entry>& entries) {
    std::uint32_t total = 0;
    for (const auto& entry : entries)
        total += entry.expected_size.value_or(0);
    return total;
}

// Reports once before the first byte and once after the end. The last report counts the entry as
// finished even if the result is an error.
EntryResult download_single(const Entry& entry, const HttpClient& client,
                            DownloadHandler& handler) {
    const std::uint32_t total = entry.expected_size.value_or(0);
    handler.on_progress(0, 1, 0, total);
    CountingSink sink(handler, total);
    EntryResult result = runtime::block_on_new_runtime([&](runtime::Runtime& runtime) {
        // Declared before the transfer, so that it outlives the callback that writes to it.
        std::optional<EntryResult> out;
        Transfer transfer(runtime, client, entry, sink,
                          [&out](EntryResult result) { out = std::move(result); });
        transfer.start();
        while (!out)
            runtime.turn(kTurnTimeoutMs);
        return std::move(*out);
    });
    handler.on_progress(1, 1, sink.counter(), total);
    return result;
}

BatchResult download_batch(std::vector<Entry> entries, const HttpClient& client,
                           DownloadHandler& handler, std::size_t concurrency) {
    const auto n = static_cast<std::uint32_t>(entries.size());
    // An empty batch still gets one report, and no runtime is created.
    if (n == 0) {
        handler.on_progress(0, 0, 0, 0);
        return {};
    }
    return runtime::block_on_new_runtime([&](runtime::Runtime& runtime) {
        handler.on_progress(0, n, 0, total_expected_size(entries));
        // The scheduler refers to entries, which this function owns by value until run() has
        // returned.
        Scheduler scheduler(runtime, client, entries, handler, concurrency);
        return scheduler.run();
    });
}

}  // namespace windlass::download
