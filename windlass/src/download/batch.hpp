#pragma once
// The blocking download loops: one entry, or a batch under a concurrency limit.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "download/client.hpp"
#include "download/entry.hpp"

namespace windlass::download {

// Batch positions sorted so that tasks start from the back: first the entries of unknown
// size (last position first), then the sized ones from the largest down (equal sizes: the
// later position first).
std::vector<std::size_t> start_order(const std::vector<Entry>& entries);

// Wrapping sum of the known expected sizes.
std::uint32_t total_expected_size(const std::vector<Entry>& entries);

// The least growth in bytes worth a progress report: a thousandth of the total.
constexpr std::uint32_t progress_step(std::uint32_t total_size) {
    return total_size / 1000;
}

EntryResult download_single(const Entry& entry, const HttpClient& client, DownloadHandler& handler);

// Every call to the handler, every transfer and the scheduling happen on the calling thread.
// Entries with the same target run one after another in batch order, so that each result
// tells the truth about the file (the last one's body is what stays).
BatchResult download_batch(std::vector<Entry> entries, const HttpClient& client,
                           DownloadHandler& handler, std::size_t concurrency);

}  // namespace windlass::download
