/*
 * Chooses the Java runtime for a version hierarchy and reports it between JvmStart and JvmReady.
 * The required major version and the runtime component come from the first entry that states a
 * Java version. A fixed file then takes precedence over the vendor's runtime, whose files are only
 * queued in the batch here. When no runtime is chosen, the result is JvmNotFound with the major
 * version.
 */
#include "base/install_jvm.hpp"

#include "base/jvm_runtime.hpp"

namespace windlass::base {

namespace {

// Used only when the metadata gives a major version without a component. A major outside the table
// gives none, so the vendor's runtime is not tried.
std::optional<std::string> component_for(std::uint32_t major) {
    switch (major) {
        case 8:
            return "jre-legacy";
        case 16:
            return "java-runtime-alpha";
        case 17:
            return "java-runtime-gamma";
        case 21:
            return "java-runtime-delta";
        case 25:
            return "java-runtime-epsilon";
        default:
            return std::nullopt;
    }
}

}  // namespace

// Until the system search is in: a fixed file is used as it is, the vendor's runtime is
// installed, and the system is never found.
std::expected<JvmRecord, BaseError> install_jvm(const BaseInstaller& settings,
                                                InstallHandler& handler,
                                                const std::vector<HierarchyEntry>& hierarchy,
                                                download::Batch& batch) {
    // These defaults hold when no version in the hierarchy states a Java version.
    std::uint32_t major = 8;
    std::optional<std::string> component = "jre-legacy";
    for (const HierarchyEntry& entry : hierarchy) {
        if (const auto& java = entry.metadata.java_version) {
            major = java->major_version;
            component = java->component ? java->component : component_for(major);
            break;
        }
    }
    handler.on_event(InstallEvent(InstallEvent::JvmStart{major}));

    std::optional<JvmRecord> chosen;
    if (const auto* fixed = settings.jvm_selection.get_if<JvmSelection::Fixed>()) {
        // The file is not probed, so its version stays unknown and compatible stays false.
        chosen = JvmRecord{fixed->file, std::nullopt, false, 0, std::nullopt};
    } else if (component && !settings.jvm_selection.get_if<JvmSelection::System>()) {
        auto installed = install_mojang_jvm(settings, handler, *component, batch);
        if (!installed) return std::unexpected(std::move(installed.error()));
        chosen = std::move(*installed);
    }
    if (!chosen) return std::unexpected(BaseError(BaseError::JvmNotFound{major}));
    // A view into chosen, so the event has to be sent before chosen is moved out.
    std::optional<std::string_view> version;
    if (chosen->version) version = *chosen->version;
    handler.on_event(
        InstallEvent(InstallEvent::JvmReady{chosen->file, version, chosen->compatible}));
    return std::move(*chosen);
}

}  // namespace windlass::base
