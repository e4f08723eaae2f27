/*
 * Runs the processors of a loader installer one after another, each as a Java child process, and
 * can check the files they make. For each processor the jar is looked up, its main class is read
 * from the manifest, the class path is joined and the arguments are expanded from the data table.
 * The child's output is collected while it runs, under a time limit, and goes into the error if
 * the run fails. The first error ends the whole run, and files written by earlier processors stay
 * where they are.
 */
#include "forge/processors.hpp"

#include <algorithm>
#include <thread>

#include "base/check_file.hpp"
#include "base/error.hpp"
#include "forge/error.hpp"
#include "json/sha1_hex.hpp"
#include "platform/path_text.hpp"
#include "platform/pipe_drain.hpp"
#include "platform/process.hpp"

namespace windlass::forge {

namespace {

bool is_white(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Unicode white space at the end of a UTF-8 line: ASCII blanks, NEL and NBSP (two
// bytes), and the three-byte spaces of U+1680, U+2000 to U+200A, U+2028, U+2029,
// U+202F, U+205F and U+3000.
std::size_t trailing_white_space(std::string_view line) {
    std::size_t end = line.size();
    // Each removal starts the tests again, so a mixed run such as a no-break space, a blank and a
    // carriage return is removed completely.
    for (;;) {
        if (end > 0 && is_white(line[end - 1])) {
            --end;
            continue;
        }
        if (end >= 2) {
            const auto a = static_cast<unsigned char>(line[end - 2]);
            const auto b = static_cast<unsigned char>(line[end - 1]);
            if (a == 0xC2 && (b == 0x85 || b == 0xA0)) {
                end -= 2;
                continue;
            }
        }
        if (end >= 3) {
            const auto a = static_cast<unsigned char>(line[end - 3]);
            const auto b = static_cast<unsigned char>(line[end - 2]);
            const auto c = static_cast<unsigned char>(line[end - 1]);
            // The caller passes only valid UTF-8, so the last byte is at least 0x80 and `c <=
            // 0x8A` covers exactly U+2000 to U+200A.
            const bool space =
                (a == 0xE1 && b == 0x9A && c == 0x80) ||
                (a == 0xE2 && b == 0x80 && (c <= 0x8A || c == 0xA8 || c == 0xA9 || c == 0xAF)) ||
                (a == 0xE2 && b == 0x81 && c == 0x9F) || (a == 0xE3 && b == 0x80 && c == 0x80);
            if (space) {
                end -= 3;
                continue;
            }
        }
        return end;
    }
}

base::BaseError internal_io(std::error_code code, std::string origin) {
    return base::BaseError::internal(base::IoError{code, {}}, std::move(origin));
}

std::string library_path_text(const std::filesystem::path& libraries_dir, const maven::Gav& gav) {
    return platform::path_text(libraries_dir / gav.file_path());
}

// Both outputs read while the child runs, so that it never blocks on a full pipe; the
// child is ended when it outlives the limit. The reading stops once the child has ended:
// a process it started may hold the pipes open for as long as it likes.
struct Drained {
    platform::CapturedRun output;
    bool timed_out = false;
};

std::expected<Drained, std::error_code> run_drained(const platform::ProcessOptions& options,
                                                    std::chrono::milliseconds limit) {
    using std::chrono::milliseconds;
    using clock = std::chrono::steady_clock;
    // How long one pass reads before the child is looked at again.
    constexpr milliseconds kSlice(100);
    // What an ended child left in the pipes is read for at most this long.
    constexpr milliseconds kAfterEnd(100);

    auto started = platform::Process::start(options);
    if (!started) return std::unexpected(started.error());
    platform::Process& process = *started;

    Drained out;
    // The entries point into `out`, so it has to stay in place until the last drain below.
    const platform::PipeOutput pipes[] = {
        {&process.stdout_pipe(), &out.output.out, std::string::npos},
        {&process.stderr_pipe(), &out.output.err, std::string::npos},
    };
    const auto deadline = clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - clock::now());
        // Close to the deadline the slice shrinks, and past it the difference is negative and is
        // raised to 0. With 30 ms left a pass is given 30 ms instead of 100.
        const auto slice = std::clamp(left, milliseconds(0), kSlice);
        if (process.stdout_pipe().is_open() || process.stderr_pipe().is_open()) {
            platform::drain_pipes(pipes, slice);
        } else {
            // A child may close both outputs and go on working. With nothing to read, the short
            // sleep keeps this loop from spinning.
            std::this_thread::sleep_for(std::min(slice, milliseconds(10)));
        }
        // Asked before the clock is looked at, so a child that has ended by the deadline counts as
        // finished, not as timed out.
        auto ended = process.try_wait();
        if (!ended) return std::unexpected(ended.error());
        if (*ended) break;
        if (clock::now() >= deadline) {
            out.timed_out = true;
            (void)process.terminate();
            break;
        }
    }
    // Reached after a normal end and after a termination alike; it collects the exit code, which
    // is present in both cases.
    auto code = process.wait();
    if (!code) return std::unexpected(code.error());
    platform::drain_pipes(pipes, kAfterEnd);
    out.output.exit_code = *code;
    return out;
}

}  // namespace

// For a manifest that is already whole in memory; it goes through the same search as one that
// arrives in pieces.
std::optional<std::string> main_class_from_manifest(std::string_view manifest) {
    ManifestSearch search;
    search.push(manifest);
    return search.finish();
}

bool ManifestSearch::push(std::string_view bytes) {
    return lines_.push(bytes,
                       [this](const base::LineScanner::Line& line) { return look_at(line); });
}

// Gives the scanner's remaining input to look_at and then moves the answer out, so it is to be
// called once, after the last push.
std::optional<std::string> ManifestSearch::finish() {
    lines_.finish([this](const base::LineScanner::Line& line) { return look_at(line); });
    return std::move(found_);
}

// Returns true to go on with the next line and false to end the search, with or without an answer
// in `found_`. The first matching line decides, and the key is compared with its exact case and
// its one blank.
bool ManifestSearch::look_at(const base::LineScanner::Line& line) {
    constexpr std::string_view kKey = "Main-Class: ";
    // A line that is not UTF-8 ends the search without an answer; one longer than the
    // buffer is no "Main-Class: " line, and the search goes on after it.
    if (!line.utf8) return false;
    if (line.overlong || line.text.size() < kKey.size() || !line.text.starts_with(kKey)) {
        return true;
    }
    // The whole line is trimmed, not only the value. "Main-Class: " with nothing but blanks after
    // it shrinks to 11 bytes, shorter than the 12 of the key, so the search ends with no class
    // found.
    const std::string_view value = line.text.substr(0, trailing_white_space(line.text));
    if (value.size() > kKey.size()) found_ = std::string(value.substr(kKey.size()));
    return false;
}

// Text in square brackets is a maven coordinate and becomes the path of that library. Other text
// is read character by character: "{A}/x" with A holding "lib" gives "lib/x", while "'{A}/x'" in
// single quotes gives "{A}/x" unexpanded. None is returned for a bad coordinate, an unknown key or
// a trailing backslash.
std::optional<std::string> expand_processor_argument(std::string_view text,
                                                     const std::filesystem::path& libraries_dir,
                                                     const InstallDataTable& data) {
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
        auto gav = maven::Gav::parse(text.substr(1, text.size() - 2));
        if (!gav) return std::nullopt;
        return library_path_text(libraries_dir, *gav);
    }
    enum class Mode { Normal, Quoted, Key };
    Mode mode = Mode::Normal;
    bool escape = false;
    std::string output;
    std::string pending;
    // Plain text goes straight to the output; quoted text and key names gather in `pending` until
    // their closing character.
    auto target = [&]() -> std::string& { return mode == Mode::Normal ? output : pending; };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (escape) {
            target() += c;
            escape = false;
            continue;
        }
        switch (c) {
            case '\\':
                // A backslash needs a character after it, which is then taken literally in
                // whichever mode is current.
                if (i + 1 == text.size()) return std::nullopt;
                escape = true;
                break;
            case '\'':
                if (mode == Mode::Normal) {
                    mode = Mode::Quoted;
                } else if (mode == Mode::Quoted) {
                    output += pending;
                    pending.clear();
                    mode = Mode::Normal;
                } else {
                    // Inside braces a quote is part of the key's name and does not start a quoted
                    // text.
                    pending += c;
                }
                break;
            case '{':
                if (mode == Mode::Normal) {
                    mode = Mode::Key;
                } else {
                    pending += c;
                }
                break;
            case '}':
                if (mode == Mode::Key) {
                    auto found = data.find(pending);
                    if (found == data.end()) return std::nullopt;
                    std::visit(
                        [&](const auto& v) {
                            using V = std::decay_t<decltype(v)>;
                            if constexpr (std::is_same_v<V, InstallDataValue::Literal>) {
                                // The value is inserted as it stands: braces or quotes in it are
                                // not expanded again.
                                output += v.text;
                            } else if constexpr (std::is_same_v<V, InstallDataValue::File>) {
                                output += platform::path_text(v.path);
                            } else {
                                output += library_path_text(libraries_dir, v.gav);
                            }
                        },
                        found->second.value);
                    pending.clear();
                    mode = Mode::Normal;
                } else {
                    // Without an open key a closing brace is an ordinary character.
                    target() += c;
                }
                break;
            default:
                target() += c;
        }
    }
    return output;
}

// Joins with ";" and puts double quotes around an element that holds a ";" itself, so "a.jar" and
// "b;c.jar" become a.jar;"b;c.jar". An element with a double quote in it would break that quoting,
// so the result is then none.
std::optional<std::string> join_class_path(const std::vector<std::filesystem::path>& files) {
    std::string out;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string text = platform::path_text(files[i]);
        if (text.find('"') != std::string::npos) return std::nullopt;
        if (i > 0) out += ';';
        if (text.find(';') != std::string::npos) {
            out += '"';
            out += text;
            out += '"';
        } else {
            out += text;
        }
    }
    return out;
}

std::expected<void, ForgeError> run_processors(const std::vector<InstallProcessor>& processors,
                                               const ProcessorRun& run) {
    for (const InstallProcessor& processor : processors) {
        // A processor without a list of sides runs; one with a list runs only if the client is in
        // it, so an empty list skips it.
        if (processor.sides) {
            bool client = false;
            for (InstallSide side : *processor.sides)
                client = client || side == InstallSide::Client;
            if (!client) continue;
        }
        auto jar = run.libraries.find(processor.jar);
        if (jar == run.libraries.end()) {
            return std::unexpected(ForgeError::InstallerProcessorNotFound{processor.jar});
        }
        auto main_class = read_manifest_main_class(jar->second);
        if (!main_class) return std::unexpected(std::move(main_class.error()));
        // Two different failures: the outer result says that the manifest could not be read, the
        // inner one that it names no main class.
        if (!*main_class) {
            return std::unexpected(ForgeError::InstallerProcessorMainClassNotFound{processor.jar});
        }
        // The processor's own jar comes first, then its dependencies in the order given; Java
        // searches the class path in that order.
        std::vector<std::filesystem::path> class_path{jar->second};
        for (const maven::Gav& dependency : processor.classpath) {
            auto file = run.libraries.find(dependency);
            if (file == run.libraries.end()) {
                return std::unexpected(
                    ForgeError::InstallerProcessDependencyNotFound{processor.jar, dependency});
            }
            class_path.push_back(file->second);
        }
        auto class_path_text = join_class_path(class_path);
        if (!class_path_text) {
            return std::unexpected(ForgeError(base::BaseError::internal(
                base::IoError{std::make_error_code(std::errc::invalid_argument),
                              "a class path element holds a double quote"},
                fmt::format("spawn: {}", platform::path_text(run.java)))));
        }

        std::optional<std::string_view> task;
        if (processor.args.size() >= 2 && processor.args[0] == "--task") task = processor.args[1];
        // Sent before the child starts, with the arguments as written. The task is a view into the
        // processor's own arguments.
        run.handler.on_event(
            base::InstallEvent(base::InstallEvent::LoaderProcessorRunning{processor.jar, task}));

        platform::ProcessOptions options;
        options.program = run.java;
        // Java takes what follows the main class as the program's own arguments, so the expanded
        // ones must be appended after these three.
        options.args = {"-cp", std::move(*class_path_text), std::move(**main_class)};
        for (const std::string& arg : processor.args) {
            auto expanded = expand_processor_argument(arg, run.libraries_dir, run.data);
            // An argument that cannot be expanded is passed on exactly as written; it does not
            // fail the run.
            options.args.push_back(expanded ? std::move(*expanded) : arg);
        }
        // With no input connected, a processor that reads from it cannot wait for a user.
        options.stdin_mode = platform::Stdio::Null;
        options.stdout_mode = platform::Stdio::Pipe;
        options.stderr_mode = platform::Stdio::Pipe;
        auto ran = run_drained(options, run.time_limit);
        if (!ran) {
            return std::unexpected(ForgeError(
                internal_io(ran.error(), fmt::format("spawn: {}", platform::path_text(run.java)))));
        }
        // Tested before the exit code, because a terminated child has one too and would otherwise
        // be reported as an ordinary failure.
        if (ran->timed_out) {
            return std::unexpected(ForgeError::InstallerProcessorTimedOut{
                processor.jar, static_cast<std::uint64_t>(run.time_limit.count()),
                std::move(ran->output)});
        }
        if (ran->output.exit_code != 0) {
            return std::unexpected(
                ForgeError::InstallerProcessorFailed{processor.jar, std::move(ran->output)});
        }

        if (!run.check_outputs) continue;
        // The key is a file and the value its expected SHA-1, both written like arguments. An
        // entry is compared only when both expand and the value is a well-formed hash; others are
        // passed over.
        for (const auto& [key, value] : processor.outputs) {
            auto file = expand_processor_argument(key, run.libraries_dir, run.data);
            auto sha1_text = expand_processor_argument(value, run.libraries_dir, run.data);
            if (!file || !sha1_text) continue;
            auto sha1 = json::parse_sha1_hex(*sha1_text);
            if (!sha1) continue;
            // The expanded text is UTF-8. Building the path from char8_t says so, whereas plain
            // char would be read in the platform's narrow encoding.
            const std::filesystem::path path(
                std::u8string_view(reinterpret_cast<const char8_t*>(file->data()), file->size()));
            // An error means that the check itself failed, while false means that the file does
            // not match; the two are reported as different errors.
            auto good = base::check_file(path, std::nullopt, *sha1, false);
            if (!good) return std::unexpected(ForgeError(std::move(good.error())));
            if (!*good) {
                return std::unexpected(
                    ForgeError::InstallerProcessorCorrupted{processor.jar, path, *sha1});
            }
        }
    }
    return {};
}

}  // namespace windlass::forge
