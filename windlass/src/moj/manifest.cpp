/*
 * Hands the stream to the generic JSON reader and returns its result unchanged.
 */
#include "moj/manifest.hpp"

namespace windlass::moj {

std::expected<MojangManifest, json::JsonPathError> read_mojang_manifest(json::ByteStream& in) {
    return json::read_document<MojangManifest>(in);
}

}  // namespace windlass::moj
