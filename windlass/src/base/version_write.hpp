#pragma once
// Writing a version document back as compact JSON.

#include <expected>

#include "base/version.hpp"
#include "json/error.hpp"
#include "json/sink.hpp"

namespace windlass::base {

// Writes `version` into `sink`, value by value; nothing before or after the
// document, and no flush. Fails only when the sink refuses bytes: the error holds
// the sink's text (no position) and the path of the value being written then.
// What the sink took stays there, an incomplete document.
std::expected<void, json::JsonPathError> serialize_version_metadata(const VersionMetadata& version,
                                                                    json::ByteSink& sink);

}  // namespace windlass::base
