// windlass-fetch: downloads the entries of a list file, as one batch or one by one.
//
// Each line: URL <tab> PATH|- <tab> SIZE|- <tab> SHA1|- [<tab> cache] [<tab> keep]
// ("-" as the path names the shared cache file of the URL).

#include <fmt/format.h>
#include <CLI/CLI.hpp>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "download/entry.hpp"
#include "json/sha1_hex.hpp"
#include "platform/standard_streams.hpp"

namespace {

using namespace windlass;

// Splits at every tab and keeps empty fields: "a", tab, tab, "b" gives "a", "" and "b", and an
// empty line gives one empty field. The views point into the caller's text and must not outlive
// it.
std::vector<std::string_view> split_tabs(std::string_view line) {
    std::vector<std::string_view> out;
    for (;;) {
        auto tab = line.find('\t');
        // Without a further tab the position is npos, and substr then takes the whole rest as the
        // last field.
        out.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) break;
        line.remove_prefix(tab + 1);
    }
    return out;
}

// Gives nullopt for any malformed field, so a typing error in a size or digest is never taken as
// "not specified". The URL and path are copied into strings because the caller reuses its line
// buffer.
std::optional<download::Entry> parse_line(std::string_view line) {
    auto fields = split_tabs(line);
    if (fields.size() < 4 || fields[0].empty() || fields[1].empty()) return std::nullopt;
    std::string url(fields[0]);
    download::Entry entry = fields[1] == "-" ? download::Entry::new_cached(url)
                                             : download::Entry(url, std::string(fields[1]));
    if (fields[2] != "-") {
        std::uint32_t size = 0;
        auto [end, ec] =
            std::from_chars(fields[2].data(), fields[2].data() + fields[2].size(), size);
        // Both checks are needed: "12a" converts to 12 but stops before the "a", while an empty
        // field or 4294967296, one above the 32-bit maximum, sets the error code.
        if (ec != std::errc() || end != fields[2].data() + fields[2].size()) return std::nullopt;
        entry.expected_size = size;
    }
    if (fields[3] != "-") {
        entry.expected_sha1 = json::parse_sha1_hex(fields[3]);
        if (!entry.expected_sha1) return std::nullopt;
    }
    // The flags may come in either order, and repeating one changes nothing. A tab at the end of
    // the line adds an empty field, which is refused here.
    for (std::size_t i = 4; i < fields.size(); ++i) {
        if (fields[i] == "cache") {
            entry.use_cache = true;
        } else if (fields[i] == "keep") {
            entry.keep_open = true;
        } else {
            return std::nullopt;
        }
    }
    return entry;
}

// The downloads need a handler even when no progress is wanted; the flag then silences it.
class PrintingHandler final : public download::DownloadHandler {
  public:
    explicit PrintingHandler(bool print) : print_(print) {}
    void on_progress(std::uint32_t count, std::uint32_t total_count, std::uint32_t size,
                     std::uint32_t total_size) override {
        if (print_) fmt::print("progress {} {} {} {}\n", count, total_count, size, total_size);
    }

  private:
    bool print_;
};

void print_result(const download::EntryResult& result) {
    if (auto* ok = std::get_if<download::EntrySuccess>(&result)) {
        fmt::print("ok {} {} {}\n", ok->inner.size, json::sha1_hex(ok->inner.sha1),
                   ok->core.file.string());
    } else {
        const auto& error = std::get<download::EntryError>(result);
        fmt::print("error {} {}\n", error.kind.display(), error.core.file.string());
    }
}

}  // namespace

int main(int argc, char** argv) {
    windlass::platform::use_binary_standard_streams();
    CLI::App app("Downloads the entries of a list file.");
    // Options start with "-" everywhere: a path such as "/tmp/x" is an argument.
    app.allow_windows_style_options(false);
    std::string list;
    bool single = false;
    bool progress = false;
    app.add_option("LIST", list, "tab-separated lines: URL PATH|- SIZE|- SHA1|- [cache] [keep]")
        ->required();
    app.add_flag("--single", single, "download each entry on its own, in turn");
    app.add_flag("--progress", progress, "print every progress report");
    CLI11_PARSE(app, argc, argv);

    std::ifstream in(list);
    if (!in) {
        fmt::print(stderr, "cannot read {}\n", list);
        return 2;
    }
    download::Batch batch;
    std::string line;
    std::size_t number = 0;
    // The whole list is parsed before the first download starts, so a malformed line ends the run
    // with 2 and nothing fetched.
    while (std::getline(in, line)) {
        // Counted before blank lines are skipped, so the number in the error message matches the
        // line in the file.
        ++number;
        // A list with CRLF line ends can leave a "\r" on the last field, where "cache\r" would be
        // refused as an unknown flag.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        auto entry = parse_line(line);
        if (!entry) {
            fmt::print(stderr, "{}:{}: malformed line\n{}", list, number, app.help());
            return 2;
        }
        batch.push(std::move(*entry));
    }

    PrintingHandler handler(progress);
    std::vector<download::EntryResult> results;
    // In single mode a failed entry becomes a result like any other and the loop goes on. A batch
    // can also fail as a whole; it then has no entry results to print and the run ends with 1.
    if (single) {
        for (const auto& entry : batch.entries())
            results.push_back(entry.download(handler));
    } else {
        auto done = batch.download(handler);
        if (!done) {
            fmt::print(stderr, "cannot download: {}\n", done.error().display());
            return 1;
        }
        results = std::move(done->entries);
    }
    std::size_t errors = 0;
    for (const auto& result : results) {
        print_result(result);
        if (std::holds_alternative<download::EntryError>(result)) ++errors;
    }
    fmt::print("{} entries, {} errors\n", results.size(), errors);
    // One failed entry is enough for status 1. With --single, an empty list prints zero counts and
    // gives 0.
    return errors == 0 ? 0 : 1;
}
