/*
 * Chooses the Java runtime for an install. The hierarchy gives a required major version and
 * perhaps a vendor component, and the selection policy decides whether a fixed file, the system's
 * runtimes or the vendor's are tried, and in which order. System runtimes are gathered from PATH
 * and the registry, started together with "-version", and rated by the version text scanned from
 * their error output. Candidates that fail to start, fail or run too long simply stay without a
 * version and drop out of the search.
 */
#include "base/jvm_select.hpp"

#include <array>
#include <thread>

#include "base/jvm_runtime.hpp"
#include "base/vendor.hpp"
#include "platform/environment.hpp"
#include "platform/path_text.hpp"
#include "platform/pipe_drain.hpp"
#include "platform/process.hpp"
#include "platform/registry.hpp"

namespace windlass::base {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kJavaExecutable = "javaw.exe";

// Where Java installers record themselves, under HKEY_LOCAL_MACHINE.
constexpr std::array<std::string_view, 4> kRegistryKeys{
    "SOFTWARE\\JavaSoft\\Java Development Kit",
    "SOFTWARE\\JavaSoft\\Java Runtime Environment",
    "SOFTWARE\\JavaSoft\\JDK",
    "SOFTWARE\\JavaSoft\\JRE",
};

// Digits only, optionally after one "+"; fits in 32 bits.
std::optional<std::uint32_t> parse_number(std::string_view text) {
    // One sign only: "+8" gives 8, while "+" alone and "++8" give nothing.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
        // Tested after every digit, so the value before a step is at most 4294967295 and the
        // 64-bit product cannot overflow, however long the text is.
        if (value > UINT32_MAX) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// Skips whatever is not an existing regular file, and a path already listed, so that a folder
// named both in PATH and in the registry is probed once. Paths are compared by their normalised
// text, without resolving links.
void add_candidate(std::vector<JvmRecord>& candidates, fs::path file) {
    std::error_code error;
    if (!fs::is_regular_file(file, error)) return;
    file = file.lexically_normal();
    for (const auto& known : candidates)
        if (known.file == file) return;
    candidates.push_back(JvmRecord{std::move(file), std::nullopt, false, 0, std::nullopt});
}

// The order counts: PATH folders come before registry entries, and the later choice keeps the
// earlier of two equally good candidates.
std::vector<JvmRecord> system_candidates() {
    std::vector<JvmRecord> candidates;
    if (auto path = platform::environment_variable("PATH")) {
        for (const auto& folder : detail::split_search_path(*path)) {
            fs::path dir = document_path(folder);
            // A relative entry would run whatever lies in the current folder.
            if (!dir.is_absolute()) continue;
            add_candidate(candidates, dir / kJavaExecutable);
        }
    }
    for (std::string_view key : kRegistryKeys) {
        for (const auto& subkey : platform::registry_subkeys(key)) {
            std::string path(key);
            path += '\\';
            path += subkey;
            auto home = platform::registry_string(path, "JavaHome");
            if (!home) continue;
            fs::path dir = document_path(*home);
            if (!dir.is_absolute()) continue;
            add_candidate(candidates, dir / "bin" / kJavaExecutable);
        }
    }
    return candidates;
}

// One started "-version" process with the scanner for its output. The callback made by drain()
// captures this object's address, so a PipeOutput must not be used after its probe has been moved.
struct Probe {
    // Points into the caller's vector, which must not grow or shrink while probes exist.
    JvmRecord* record;
    platform::Process process;
    JavaVersionScanner output;
    bool running = true;

    platform::PipeOutput drain() {
        return {&process.stderr_pipe(), nullptr, 0,
                [this](std::string_view bytes) { output.push(bytes); }};
    }
};

// Ends a probe that is to be given up, and reaps it so that no zombie stays behind.
void end_probe(Probe& probe) {
    (void)probe.process.terminate();
    (void)probe.process.wait();
    probe.process.stderr_pipe().close();
    probe.running = false;
}

}  // namespace

// Used when a version states its Java major version but no component. For a major version not
// listed here the vendor is not asked at all.
std::optional<std::string_view> default_jvm_component(std::uint32_t major_version) {
    switch (major_version) {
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

// The hierarchy is child first, so the nearest version that states a Java version decides, and its
// parents are not consulted even for a missing component. A child asking for 17 without a
// component gets "java-runtime-gamma", whatever its parent names. If no entry states one, Java 8
// is assumed.
JvmRequirement jvm_requirement(const std::vector<HierarchyEntry>& hierarchy) {
    for (const auto& entry : hierarchy) {
        const auto& java = entry.metadata.java_version;
        if (!java) continue;
        JvmRequirement requirement{java->major_version, java->component};
        if (!requirement.component) {
            if (auto component = default_jvm_component(java->major_version)) {
                requirement.component = std::string(*component);
            }
        }
        return requirement;
    }
    return JvmRequirement{8, std::string("jre-legacy")};
}

// Takes output in pieces of any size; a line may be split between calls, as lines_ joins the
// pieces.
void JavaVersionScanner::push(std::string_view bytes) {
    lines_.push(bytes, [this](const LineScanner::Line& line) { return look_at(line); });
}

// Hands over a last line that has no line break, then moves the version out, so it is to be called
// once, after all output has been pushed.
std::optional<std::string> JavaVersionScanner::finish() {
    lines_.finish([this](const LineScanner::Line& line) { return look_at(line); });
    // One bad line discards the version even when it was found on an earlier line.
    if (!utf8_) return std::nullopt;
    return std::move(version_);
}

// Every line is read to the end, as the whole text must be UTF-8 for its version to count.
bool JavaVersionScanner::look_at(const LineScanner::Line& line) {
    if (!line.utf8) {
        utf8_ = false;
        return false;
    }
    // The first quoted text wins, and an overlong line is not searched.
    if (version_ || line.overlong) return true;
    std::string_view text = line.text;
    if (text.ends_with('\n')) text.remove_suffix(1);
    if (text.ends_with('\r')) text.remove_suffix(1);
    // The JVM's notices of options taken from the environment come before its own line
    // and may quote values of their own.
    if (text.starts_with("Picked up ") || text.starts_with("NOTE: Picked up ")) return true;
    const auto open = text.find('"');
    if (open == std::string_view::npos) return true;
    const auto close = text.find('"', open + 1);
    if (close == std::string_view::npos) return true;
    // From the line openjdk version "17.0.2" this takes 17.0.2, without the quotes.
    version_ = std::string(text.substr(open + 1, close - open - 1));
    return true;
}

std::optional<std::string> java_version_text(std::string_view output) {
    JavaVersionScanner scanner;
    scanner.push(output);
    return scanner.finish();
}

// Handles both numbering styles. "1.8.0_392" starts with 1, so the second part counts and gives 8;
// "17.0.2" gives 17, "8u292" gives 8 and "21" gives 21. A lone "1" names no major version, and a
// text such as "9-ea" is not a number, so both give nothing.
std::optional<std::uint32_t> java_major_version(std::string_view text) {
    if (auto dot = text.find('.'); dot != std::string_view::npos) {
        auto first = parse_number(text.substr(0, dot));
        if (!first) return std::nullopt;
        if (*first != 1) return first;
        auto rest = text.substr(dot + 1);
        return parse_number(rest.substr(0, rest.find('.')));
    }
    if (auto u = text.find('u'); u != std::string_view::npos)
        return parse_number(text.substr(0, u));
    auto whole = parse_number(text);
    if (whole && *whole == 1) return std::nullopt;
    return whole;
}

// Clears the old rating first, so a record without a readable version always ends incompatible.
// When 17 is required, 21 is compatible at distance 4 and 16 is not; when 8 is required, 11 is not
// compatible either.
void rate_jvm(JvmRecord& record, std::uint32_t required_major) {
    record.compatible = false;
    record.distance = 0;
    if (!record.version) return;
    auto major = java_major_version(*record.version);
    if (!major) return;
    if (required_major <= 8) {
        // A Java 8 game needs exactly Java 8.
        record.compatible = *major == required_major;
    } else if (*major >= required_major) {
        record.compatible = true;
        record.distance = *major - required_major;
    }
}

void probe_jvm_version(std::vector<JvmRecord>& records, std::uint32_t required_major) {
    detail::probe_jvm_version(records, required_major, detail::ProbeTiming{});
}

namespace detail {

std::vector<std::string> split_search_path(std::string_view value) {
    std::vector<std::string> out;
#ifdef _WIN32
    constexpr char kSeparator = ';';
#else
    constexpr char kSeparator = ':';
#endif
    std::string current;
    // The index runs up to the size itself so that the last entry, which has no separator after
    // it, is stored too. Empty entries are dropped.
    for (std::size_t i = 0; i <= value.size(); ++i) {
        if (i == value.size() || value[i] == kSeparator) {
            if (!current.empty()) out.push_back(std::move(current));
            // Also needed after the move above, which leaves the string in an unspecified state.
            current.clear();
            continue;
        }
#ifdef _WIN32
        // PATH entries on Windows may be quoted, and the quotes are not part of the folder's name.
        if (value[i] == '"') continue;
#endif
        current += value[i];
    }
    return out;
}

// Starts every probe before waiting for one, so they share a single time limit set by the number
// of passes and the interval. Each pass reads what has arrived, collects the processes that have
// ended, and pauses.
void probe_jvm_version(std::vector<JvmRecord>& records, std::uint32_t required_major,
                       ProbeTiming timing) {
    std::vector<Probe> probes;
    probes.reserve(records.size());
    for (auto& record : records) {
        // Starting from no version means that each way a probe can fail leaves the record unrated,
        // with no clean-up of its own.
        record.version.reset();
        rate_jvm(record, required_major);
        platform::ProcessOptions options;
        options.program = record.file;
        options.args = {"-version"};
        options.stdin_mode = platform::Stdio::Inherit;
        options.stdout_mode = platform::Stdio::Null;
        // Java prints the answer to "-version" on standard error, so that is the stream to read;
        // standard output is discarded.
        options.stderr_mode = platform::Stdio::Pipe;
        auto started = platform::Process::start(options);
        if (!started) continue;
        probes.push_back(Probe{&record, std::move(*started), {}, true});
    }

    std::vector<platform::PipeOutput> outputs;
    // Rebuilt each time because probes end between calls. Its entries hold pointers into probes,
    // which no longer grows at this point.
    auto running_outputs = [&] {
        outputs.clear();
        for (auto& probe : probes) {
            if (probe.running) {
                outputs.push_back(probe.drain());
            }
        }
        return !outputs.empty();
    };

    for (int pass = 0; pass < timing.passes && running_outputs(); ++pass) {
        // Read first: a probe blocked on a full pipe would never end.
        platform::drain_pipes(outputs, std::chrono::milliseconds(0));
        for (auto& probe : probes) {
            if (!probe.running) continue;
            auto state = probe.process.try_wait();
            if (!state) {
                end_probe(probe);
                continue;
            }
            if (!*state) continue;
            probe.running = false;
            // It has ended: what it wrote is all in the pipe (anything a child of its own
            // may still write is not waited for).
            const platform::PipeOutput rest = probe.drain();
            // Each round reads without waiting. The limit of 64 keeps a pipe that another process
            // still holds open from turning this into an endless loop.
            for (int round = 0; round < 64 && rest.pipe->is_open(); ++round)
                platform::drain_pipes({&rest, 1}, std::chrono::milliseconds(0));
            probe.process.stderr_pipe().close();
            // Output of a process with another exit code is ignored, even if it holds a version.
            if (**state == 0) {
                // A version text that gives no major version ("9-ea") is no version.
                auto text = probe.output.finish();
                if (text && java_major_version(*text)) probe.record->version = std::move(text);
                rate_jvm(*probe.record, required_major);
            }
        }
        // There is no pause after the last pass, nor once every probe has ended, so quick answers
        // are not held up.
        if (pass + 1 < timing.passes && running_outputs()) {
            // The pause between passes, spent reading; a probe that has closed its
            // output may still be running, so the pause is kept in full.
            const auto next_pass = std::chrono::steady_clock::now() + timing.interval;
            platform::drain_pipes(outputs, timing.interval);
            std::this_thread::sleep_until(next_pass);
        }
    }
    // Whatever outlasts the passes is ended here and keeps no version, even if its version line
    // had already been read.
    for (auto& probe : probes)
        if (probe.running) end_probe(probe);
}

}  // namespace detail

// Reports every candidate whose version is known, compatible or not, and picks the compatible one
// nearest above the requirement. With 17 required, 21 has distance 4 and 17.0.2 has distance 0, so
// the latter wins.
std::optional<JvmRecord> find_system_jvms(InstallHandler& handler, std::uint32_t required_major) {
    auto candidates = system_candidates();
    probe_jvm_version(candidates, required_major);
    std::optional<JvmRecord> choice;
    for (auto& candidate : candidates) {
        if (!candidate.version) continue;
        handler.on_event(InstallEvent(
            InstallEvent::JvmCandidate{candidate.file, *candidate.version, candidate.compatible}));
        // The strict comparison keeps the earlier candidate on a tie. When 8 or less is required
        // all distances are 0, so the first compatible one found is taken.
        if (candidate.compatible && (!choice || candidate.distance < choice->distance)) {
            choice = candidate;
        }
    }
    return choice;
}

std::expected<JvmRecord, BaseError> select_jvm(const BaseInstaller& installer,
                                               InstallHandler& handler,
                                               const std::vector<HierarchyEntry>& hierarchy,
                                               download::Batch& batch) {
    const JvmRequirement requirement = jvm_requirement(hierarchy);
    const std::uint32_t major = requirement.major_version;
    handler.on_event(InstallEvent(InstallEvent::JvmStart{major}));

    // An empty optional means that the vendor has nothing suitable, an error that asking failed.
    // The policies below treat the two differently.
    auto vendor = [&]() -> std::expected<std::optional<JvmRecord>, BaseError> {
        if (!requirement.component) return std::nullopt;
        return install_mojang_jvm(installer, handler, *requirement.component, batch);
    };

    std::optional<JvmRecord> found;
    const auto& policy = installer.jvm_selection;
    if (auto* fixed = policy.get_if<JvmSelection::Fixed>()) {
        // Used whatever the probe says; it only tells the version.
        std::vector<JvmRecord> one{JvmRecord{fixed->file, std::nullopt, false, 0, std::nullopt}};
        probe_jvm_version(one, major);
        // The record is kept even when it is incompatible or has no version, so a fixed file never
        // leads to JvmNotFound; JvmReady tells the handler how it was rated.
        found = std::move(one.front());
    } else if (policy.get_if<JvmSelection::System>()) {
        found = find_system_jvms(handler, major);
    } else if (policy.get_if<JvmSelection::Mojang>()) {
        auto installed = vendor();
        if (!installed) return std::unexpected(std::move(installed.error()));
        found = std::move(*installed);
    } else if (policy.get_if<JvmSelection::SystemFirst>()) {
        found = find_system_jvms(handler, major);
        if (!found) {
            auto installed = vendor();
            if (!installed) return std::unexpected(std::move(installed.error()));
            found = std::move(*installed);
        }
    } else {
        auto installed = vendor();
        // A failed vendor install ends the selection here; only the answer that the vendor has no
        // such runtime leads on to the system search.
        if (!installed) return std::unexpected(std::move(installed.error()));
        found = std::move(*installed);
        if (!found) found = find_system_jvms(handler, major);
    }
    if (!found) return std::unexpected(BaseError(BaseError::JvmNotFound{major}));

    // This view borrows from found, so the event has to be sent before the record is moved into
    // the result.
    std::optional<std::string_view> version;
    if (found->version) version = *found->version;
    handler.on_event(InstallEvent(InstallEvent::JvmReady{found->file, version, found->compatible}));
    return std::move(*found);
}

}  // namespace windlass::base
