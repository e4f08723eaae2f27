#pragma once
// The test program's settings (test_program.cpp) that point its installers at the core's
// loopback vendor and Forge repository, with an empty mod lock, as environment lines.

#include <filesystem>
#include <string>
#include <vector>

#include "fake_forge.hpp"

namespace quorvale::testing {

inline std::vector<std::string> loopback_install_env(const std::filesystem::path& root) {
    auto& repos = windlass::test_support::LoaderRepositoriesServer::get();
    return {
        "QUORVALE_TEST_MOD_LOCK={\"minecraft\": \"1.20.1\", \"loader\": \"forge\", \"mods\": []}",
        "QUORVALE_TEST_VENDOR_META_URL=" + repos.server.url(""),
        "QUORVALE_TEST_VENDOR_ASSETS_URL=" + repos.server.url("/objects/"),
        "QUORVALE_TEST_VENDOR_LIBRARIES_URL=" + repos.server.url("/libraries/"),
        "QUORVALE_TEST_MAVEN_CENTRAL_URL=" + repos.server.url("/central"),
        "QUORVALE_TEST_FORGE_MAVEN_URL=" + repos.server.url("/forge"),
        "QUORVALE_TEST_LOADER_WORK_ROOT=" + (root / "loader-work").string(),
        "QUORVALE_TEST_JAVA=" + windlass::test_support::processor_jars().java.string()};
}

}  // namespace quorvale::testing
