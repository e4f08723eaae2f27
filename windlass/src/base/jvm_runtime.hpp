#pragma once
// The game vendor's own Java runtimes, installed under jvm_root on demand.

#include <expected>
#include <optional>
#include <string_view>

#include "base/error.hpp"
#include "base/install_event.hpp"
#include "base/jvm_record.hpp"
#include "base/settings.hpp"
#include "download/entry.hpp"

namespace windlass::base {

// Makes one runtime component ready under jvm_root/<component>: reads the vendor's
// runtime index (through the download cache) and the component's file manifest
// (fetched at once when missing or damaged), creates the directories, queues the
// missing or damaged files on the batch and collects the links, which are created
// after the download. None, after JvmPlatformMissing or JvmComponentMissing, when the
// vendor has no such runtime for "windows-x64"; a component that is not one plain name
// counts as one the vendor does not have.
std::expected<std::optional<JvmRecord>, BaseError> install_mojang_jvm(
    const BaseInstaller& installer, InstallHandler& handler, std::string_view component,
    download::Batch& batch);

// Whether the link target, taken relative to the folder of the link at `link_path` (a
// path relative to the runtime's directory, "/" or "\" separated), names something
// inside that directory, by Windows rules on every host.
bool jvm_link_stays_inside(std::string_view link_path, std::string_view target);

}  // namespace windlass::base
