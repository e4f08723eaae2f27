/*
 * Instantiates the JSON document writer for VersionMetadata; it follows the same records as the
 * reader, so both change together.
 */
#include "base/version_write.hpp"

#include "base/version_json.hpp"
#include "json/record_write.hpp"

namespace windlass::base {

std::expected<void, json::JsonPathError> serialize_version_metadata(const VersionMetadata& version,
                                                                    json::ByteSink& sink) {
    return json::write_document(version, sink);
}

}  // namespace windlass::base
