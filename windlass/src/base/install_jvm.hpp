#pragma once
// The Java step of an install as the sequence calls it.

#include <expected>
#include <vector>

#include "base/error.hpp"
#include "base/hierarchy.hpp"
#include "base/install_event.hpp"
#include "base/jvm_record.hpp"
#include "base/settings.hpp"
#include "download/entry.hpp"

namespace windlass::base {

// The required version from the hierarchy, JvmStart, the search by jvm_selection, then
// JvmReady; JvmNotFound when nothing suitable is found.
std::expected<JvmRecord, BaseError> install_jvm(const BaseInstaller& settings,
                                                InstallHandler& handler,
                                                const std::vector<HierarchyEntry>& hierarchy,
                                                download::Batch& batch);

}  // namespace windlass::base
