#pragma once
// A remote file: its URL text with an optional expected size and SHA-1 digest.
// Nested in some records and flattened into others.

#include <cstdint>
#include <optional>
#include <string>

#include "json/fields.hpp"
#include "json/record.hpp"
#include "json/sha1_hex.hpp"

namespace windlass::json {

struct Download {
    std::string url;  // as written: neither checked nor normalised
    std::optional<std::uint32_t> size;
    std::optional<Sha1Digest> sha1;
    friend bool operator==(const Download&, const Download&) = default;
};

template <>
struct Record<Download> {
    static constexpr std::string_view name = "Download";
    static constexpr auto fields = std::make_tuple(required("url", &Download::url),
                                                   optional("size", &Download::size).or_null(),
                                                   optional("sha1", &Download::sha1).or_null());
};

}  // namespace windlass::json
