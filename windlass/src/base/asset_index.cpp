/*
 * Reads the index with the generic document reader, guided by Record<AssetIndex>.
 */
#include "base/asset_index.hpp"

namespace windlass::base {

std::expected<AssetIndex, json::JsonPathError> read_asset_index(json::ByteStream& in) {
    return json::read_document<AssetIndex>(in);
}

}  // namespace windlass::base
