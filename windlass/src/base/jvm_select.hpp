#pragma once
// The Java step of an install: the required major version and runtime component from
// the version hierarchy, then a runtime by the settings' policy: a fixed executable,
// Java installations of the computer (PATH and the registry, probed by running them
// with "-version"), or the vendor's runtime.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/hierarchy.hpp"
#include "base/install_event.hpp"
#include "base/jvm_record.hpp"
#include "base/line_scanner.hpp"
#include "base/settings.hpp"
#include "download/entry.hpp"

namespace windlass::base {

// The longest line of a probe's output that is looked at, "\n" included.
inline constexpr std::size_t kProbeLineBuffer = 8192;

struct JvmRequirement {
    std::uint32_t major_version = 8;
    // The vendor runtime that fits; none when the vendor has no known one.
    std::optional<std::string> component;
};

// The vendor's runtime component for a major version: 8, 16, 17, 21 and 25 have one.
std::optional<std::string_view> default_jvm_component(std::uint32_t major_version);

// From the first version, child first, with a "javaVersion"; Java 8 ("jre-legacy")
// when none has one.
JvmRequirement jvm_requirement(const std::vector<HierarchyEntry>& hierarchy);

// Sends JvmStart, finds a runtime by installer.jvm_selection (the vendor's runtime
// queues its missing files on the batch), and sends JvmReady with it; JvmNotFound with
// the required major version when the policy finds nothing.
std::expected<JvmRecord, BaseError> select_jvm(const BaseInstaller& installer,
                                               InstallHandler& handler,
                                               const std::vector<HierarchyEntry>& hierarchy,
                                               download::Batch& batch);

// The best compatible Java of the computer: "javaw.exe" in each absolute folder of PATH,
// then under "JavaHome" of the registry's Java installations; each probed once, each
// whose version could be read reported as JvmCandidate. Never fails.
std::optional<JvmRecord> find_system_jvms(InstallHandler& handler, std::uint32_t required_major);

// Runs every record's file with "-version" at once and fills version, compatible and
// distance from what each prints on its standard error. A probe that cannot start, fails,
// prints nothing usable (a version text that gives no major version, "9-ea", included)
// or still runs after the last poll keeps its version absent; one still running then is
// ended and reaped.
void probe_jvm_version(std::vector<JvmRecord>& records, std::uint32_t required_major);

// Fills compatible and distance from the major version of `record.version`.
void rate_jvm(JvmRecord& record, std::uint32_t required_major);

// The version text of "-version" output: between the first two double quotes of the
// first line that holds two, leaving out the JVM's own "Picked up ..." and
// "NOTE: Picked up ..." notices (their options may hold quotes too). None when no line
// qualifies or the text is not UTF-8.
//
// The output is taken in pieces as the probe's pipe delivers it, and held one line at a
// time (up to 8 KiB): a longer line is no version line, and the lines after it still
// count, however much comes before the version line.
class JavaVersionScanner {
  public:
    void push(std::string_view bytes);
    // The version text, after the last bytes.
    std::optional<std::string> finish();

  private:
    bool look_at(const LineScanner::Line& line);

    LineScanner lines_{kProbeLineBuffer};
    std::optional<std::string> version_;
    bool utf8_ = true;
};

// The same over a whole output.
std::optional<std::string> java_version_text(std::string_view output);

// The major version of a version text: "1.8.0_292" -> 8, "17.0.1" -> 17, "8u292" -> 8,
// "21" -> 21; none for "9-ea" or "1".
std::optional<std::uint32_t> java_major_version(std::string_view version_text);

namespace detail {

// How long the probes are given: `passes` polls, `interval` apart.
struct ProbeTiming {
    int passes = 30;
    std::chrono::milliseconds interval{100};
};

void probe_jvm_version(std::vector<JvmRecord>& records, std::uint32_t required_major,
                       ProbeTiming timing);

// The folders of a PATH value: split at ";" with double quotes removed on Windows, at
// ":" elsewhere; empty entries dropped.
std::vector<std::string> split_search_path(std::string_view value);

}  // namespace detail

}  // namespace windlass::base
