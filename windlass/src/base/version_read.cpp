/*
 * Instantiates the JSON document reader for VersionMetadata, using the records of
 * version_json.hpp.
 */
#include "base/version_read.hpp"

#include "base/version_json.hpp"

namespace windlass::base {

std::expected<VersionMetadata, json::JsonPathError> read_version_metadata(json::ByteStream& in) {
    return json::read_document<VersionMetadata>(in);
}

}  // namespace windlass::base
