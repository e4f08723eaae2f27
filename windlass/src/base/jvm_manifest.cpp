/*
 * Reads both runtime documents from a byte stream; the Record and Tagged specializations in the
 * header drive the parsing.
 */
#include "base/jvm_manifest.hpp"

namespace windlass::base {

std::expected<JvmMetaManifest, json::JsonPathError> read_jvm_meta_manifest(json::ByteStream& in) {
    return json::read_document<JvmMetaManifest>(in);
}

std::expected<JvmManifest, json::JsonPathError> read_jvm_manifest(json::ByteStream& in) {
    return json::read_document<JvmManifest>(in);
}

}  // namespace windlass::base
