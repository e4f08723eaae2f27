#include "main/agent.hpp"

#include <cstdio>

#include "digest/digest.hpp"
#include "digest/hex.hpp"
#include "main/https_client.hpp"
#include "main/session.hpp"
#include "main/stale_parts.hpp"
#include "platform/file.hpp"
#include "platform/new_file.hpp"

namespace quorvale {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kAgentFile = "Loki-2.6.6.jar";

// A temporary file made here; closed and deleted on every way out but success.

}  // namespace

std::expected<fs::path, Error> agent_path(const Config& config) {
    auto dir = data_dir(config);
    if (!dir) return std::unexpected(dir.error());
    return *dir / "agents" / kAgentFile;
}

std::expected<bool, Error> agent_is_valid(const Config& config, const fs::path& path) {
    std::error_code error;
    auto status = fs::status(path, error);
    if (error) {
        if (error == std::errc::no_such_file_or_directory) return false;
        return std::unexpected(Error::io(error));
    }
    if (!fs::is_regular_file(status)) return false;
    auto size = fs::file_size(path, error);
    if (error) return std::unexpected(Error::io(error));
    if (!config.agent_size || size != *config.agent_size || !config.agent_sha256) return false;
    auto file = windlass::platform::open_regular_file(path);
    if (!file) return std::unexpected(Error::io(file.error()));
    windlass::digest::Sha256 sha256;
    char buffer[65536];
    for (;;) {
        auto got = file->read(buffer, sizeof buffer);
        if (!got) return std::unexpected(Error::io(got.error()));
        if (*got == 0) break;
        sha256.update(buffer, *got);
    }
    std::string hex;
    windlass::digest::append_hex(hex, sha256.finish());
    return hex == *config.agent_sha256;
}

std::expected<fs::path, Error> ensure_agent(const Config& config) {
    // Without both values nothing could tell a genuine agent from any other jar.
    if (!config.agent_size || !config.agent_sha256) {
        return std::unexpected(
            Error("this build has no authentication agent digest (QUORVALE_AGENT_SIZE and "
                  "QUORVALE_AGENT_SHA256 were not set), so the agent cannot be checked and is not "
                  "used"));
    }
    auto target = agent_path(config);
    if (!target) return std::unexpected(target.error());
    auto valid = agent_is_valid(config, *target);
    if (!valid) return std::unexpected(valid.error());
    if (*valid) return *target;

    const fs::path folder = target->parent_path();
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return std::unexpected(Error::io(error));

    std::fputs("Downloading the Quorvale authentication agent...\n", stdout);
    std::fflush(stdout);

    auto client = https_client(config);
    if (!client) return std::unexpected(client.error());
    // Made before the request because the body streams straight into it: a new file of a
    // name of its own, so nothing planted beside the agent is ever written through.
    remove_stale_parts(*target);
    auto temporary = windlass::platform::FileReplacement::begin(*target, ".part");
    if (!temporary) return std::unexpected(Error::io(temporary.error()));

    std::optional<std::error_code> write_error;
    Request request;
    request.url = config.agent_url;
    request.redirects = Redirects::HttpsOnly;
    request.skip_error_body = true;
    // One byte more than the agent is enough to know that this is not it.
    request.body_limit = *config.agent_size + 1;
    request.sink = [&](std::string_view bytes) {
        auto written = temporary->file().write_all(bytes.data(), bytes.size());
        if (!written) {
            write_error = written.error();
            return false;
        }
        return true;
    };
    auto response = client->send(request);
    if (!response) {
        return std::unexpected(Error::with_cause(
            "cannot download the Quorvale authentication agent", response.error()));
    }
    if (response->is_error_status()) {
        return std::unexpected(Error::with_cause("authentication agent download was rejected",
                                                 response->status_error()));
    }
    if (write_error) return std::unexpected(Error::io(*write_error));
    bool matches = false;
    if (response->body_error) {
        if (!response->body_too_large) return std::unexpected(Error(*response->body_error));
    } else {
        if (auto flushed = temporary->file().flush(); !flushed) {
            return std::unexpected(Error::io(flushed.error()));
        }
        auto checked = agent_is_valid(config, temporary->path());
        if (!checked) return std::unexpected(checked.error());
        matches = *checked;
    }
    if (!matches) return std::unexpected(Error("authentication agent integrity check failed"));
    // The rename replaces a previous file (or a link in its place) in one step, so there
    // is never a moment without an agent; a folder in the way makes it fail.
    if (auto renamed = temporary->commit()) return std::unexpected(Error::io(renamed));
    return *target;
}

}  // namespace quorvale
