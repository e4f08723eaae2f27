#pragma once
// The base install: BaseInstaller::install runs every step in its order (features,
// hierarchy, client, libraries, logging, assets, Java, main class, one batch download,
// natives, asset layouts, runtime links, arguments) and gives the LaunchSpec.

#include <expected>

#include "base/error.hpp"
#include "base/install_event.hpp"
#include "base/jvm_record.hpp"
#include "base/launch_record.hpp"
#include "base/settings.hpp"

namespace windlass::base {

// The hard links of a vendor runtime, each to the file its target names relative to the
// link's folder; a link file that exists already is kept. Nothing for other runtimes.
std::expected<void, BaseError> create_jvm_links(const JvmRecord& jvm);

}  // namespace windlass::base
