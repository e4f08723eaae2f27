#pragma once
// A Java runtime found on the system or installed from the vendor, as the Java step of
// an install chooses it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace windlass::base {

// A link of a vendor runtime, created after the install's download: a hard link at
// `file` to the file that `target` names.
struct JvmLink {
    // Absolute, inside the runtime's directory.
    std::filesystem::path file;
    // As the manifest gives it, relative to the folder of `file`; checked to stay inside
    // the runtime's directory.
    std::string target;
};

struct JvmRecord {
    // The Java executable ("javaw.exe").
    std::filesystem::path file;
    // What a probe printed, or the vendor runtime's version name; none when not learnt.
    std::optional<std::string> version;
    // The version satisfies the required major version; false without a version.
    bool compatible = false;
    // How far the major version lies above the required one; 0 when 8 or less is required.
    std::uint32_t distance = 0;
    // Only for a vendor runtime, in the order the manifest was walked.
    std::optional<std::vector<JvmLink>> links;
};

}  // namespace windlass::base
