#pragma once
// Judging many files at once: the digest checks of an install spread over a few
// threads, with the answers given back in the order the files were asked for.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "base/error.hpp"
#include "json/sha1_hex.hpp"

namespace windlass::base {

// The arguments of one check_file call.
struct FileCheck {
    std::filesystem::path file;
    std::optional<std::uint32_t> expected_size;
    std::optional<json::Sha1Digest> expected_sha1;
    bool missing_ok = false;
};

// check_file for each request, answers by index. The caller walks them in order and
// stops at the first error, as if they had been checked one after the other: answers
// after the first error are unspecified, and no check is started once an earlier one
// has failed. Requests without a digest only read metadata and run on the calling
// thread; with digests the files are read by up to `threads` threads (0: as many as
// the machine has, at most kMaxCheckThreads), the calling thread among them.
std::vector<std::expected<bool, BaseError>> check_files(std::span<const FileCheck> checks,
                                                        unsigned threads = 0);

inline constexpr unsigned kMaxCheckThreads = 8;

}  // namespace windlass::base
