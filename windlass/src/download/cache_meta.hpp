#pragma once
// The side file next to a cached download (<file>.cache): what was fetched from where, and
// the validators to ask the server whether it changed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/sha1_hex.hpp"
#include "json/stream.hpp"

namespace windlass::download {

struct CacheMeta {
    std::string url;
    std::uint32_t size = 0;
    json::Sha1Digest sha1{};
    std::optional<std::string> etag;
    std::optional<std::string> last_modified;

    friend bool operator==(const CacheMeta&, const CacheMeta&) = default;
};

// One CacheMeta making up the whole text (whitespace may follow); none for anything else.
std::optional<CacheMeta> read_cache_meta(json::ByteStream& stream);
std::optional<CacheMeta> read_cache_meta(std::string_view text);

// Compact JSON, keys url,size,sha1,etag,last_modified, absent validators as null.
std::string write_cache_meta(const CacheMeta& meta);

}  // namespace windlass::download
