#pragma once
// Reading a version document.

#include <expected>

#include "base/version.hpp"
#include "json/error.hpp"
#include "json/stream.hpp"

namespace windlass::base {

// One version document from `in`, which is left just after the document's value.
std::expected<VersionMetadata, json::JsonPathError> read_version_metadata(json::ByteStream& in);

}  // namespace windlass::base
