// The only reader of side files; the one place the download module uses the JSON framework.

#include <tuple>

#include "download/cache_meta.hpp"
#include "json/fields.hpp"
#include "json/record.hpp"
#include "json/stream.hpp"

template <>
struct windlass::json::Record<windlass::download::CacheMeta> {
    using CacheMeta = windlass::download::CacheMeta;
    static constexpr std::string_view name = "CacheMeta";
    static constexpr auto fields = std::make_tuple(
        json::required("url", &CacheMeta::url), json::required("size", &CacheMeta::size),
        json::required("sha1", &CacheMeta::sha1), json::optional("etag", &CacheMeta::etag),
        json::optional("last_modified", &CacheMeta::last_modified));
};

namespace windlass::download {

std::optional<CacheMeta> read_cache_meta(json::ByteStream& stream) {
    auto meta = json::read_whole<CacheMeta>(stream);
    // Why it is unusable does not matter: the copy is fetched again.
    if (!meta) return std::nullopt;
    return std::move(*meta);
}

std::optional<CacheMeta> read_cache_meta(std::string_view text) {
    json::MemoryStream stream(text);
    return read_cache_meta(stream);
}

}  // namespace windlass::download
