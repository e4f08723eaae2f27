/*
 * Builds the side file's text by appending piece by piece to one string; the hex digest goes
 * between literal quotes, as hex digits need no escaping.
 */
#include "download/cache_meta.hpp"

#include "json/write.hpp"

namespace windlass::download {
namespace {

void append_optional(std::string& out, const std::optional<std::string>& value) {
    // A validator that is present but empty is written as an empty string, so it stays distinct
    // from an absent one.
    if (value) {
        json::append_json_string(out, *value);
    } else {
        out += "null";
    }
}

}  // namespace

std::string write_cache_meta(const CacheMeta& meta) {
    std::string out;
    out.reserve(128 + meta.url.size());
    out += "{\"url\":";
    json::append_json_string(out, meta.url);
    out += ",\"size\":";
    json::append_u64(out, meta.size);
    out += ",\"sha1\":\"";
    json::append_sha1_hex(out, meta.sha1);
    out += "\",\"etag\":";
    append_optional(out, meta.etag);
    out += ",\"last_modified\":";
    append_optional(out, meta.last_modified);
    out += '}';
    return out;
}

}  // namespace windlass::download
