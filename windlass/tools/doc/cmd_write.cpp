/*
 * Parses a whole version document into memory, then serializes it through a buffer to standard
 * output. Since reading ends before writing begins, a read error is never mixed with document
 * text. Read errors go to standard output and write errors to standard error, and both give 1.
 */
#include <cstdio>
#include <expected>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "base/version_read.hpp"
#include "base/version_write.hpp"
#include "commands.hpp"
#include "json/sink.hpp"
#include "json/stream.hpp"
#include "platform/file.hpp"

namespace windlass::tools {
namespace {

class StdoutSink final : public json::ByteSink {
  public:
    std::expected<void, std::string> write(std::string_view bytes) override {
        // A short count means failure; an empty write compares 0 with 0 and succeeds.
        if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) {
            return std::unexpected(std::string("cannot write to standard output"));
        }
        return {};
    }
    std::expected<void, std::string> flush() override {
        if (std::fflush(stdout) != 0) {
            return std::unexpected(std::string("cannot write to standard output"));
        }
        return {};
    }
};

}  // namespace

int run_write(const std::string& file) {
    auto opened = platform::File::open(file, platform::OpenMode::Read);
    if (!opened) {
        fmt::print("{}: {}\n", file, opened.error().message());
        return 1;
    }
    json::FileStream stream(*opened);
    auto version = base::read_version_metadata(stream);
    if (!version) {
        fmt::print("{}\n", version.error().text());
        return 1;
    }
    StdoutSink out;
    json::BufferedSink buffered(out);
    auto written = base::serialize_version_metadata(*version, buffered);
    // Flushed before either result is checked, so an error in sending the last bytes also gives
    // status 1.
    auto flushed = buffered.flush();
    if (!written || !flushed) {
        // When both steps failed, the serializer's error is the one printed.
        fmt::print(stderr, "{}\n", written ? flushed.error() : written.error().text());
        return 1;
    }
    return 0;
}

}  // namespace windlass::tools
