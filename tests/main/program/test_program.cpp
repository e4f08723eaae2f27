// The launcher's entry function on a configuration that the tests choose: the community
// server's URL, the certificate authority to trust and the stand-in data folder come from
// the test's environment. Only this test program reads them; the release program reads
// nothing of the kind.

#include <cstdlib>
#include <string>

#include "main/config.hpp"
#include "main/entry/program.hpp"

namespace {

std::string setting(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace

int main(int argc, char** argv) {
    quorvale::Config config = quorvale::compiled_config();
    if (auto url = setting("QUORVALE_TEST_SERVER_URL"); !url.empty()) {
        config.server_url = url;
        config.agent_url = url + "/releases/v2.6.6/Loki-2.6.6.jar";
    }
    if (auto ca = setting("QUORVALE_TEST_CA_FILE"); !ca.empty()) {
        config.extra_ca_file = ca;
    }
    if (auto root = setting("QUORVALE_TEST_DATA_ROOT"); !root.empty()) {
        config.local_data_root = root;
    }
    config.no_proxy = "127.0.0.1";
    return quorvale::run_program(config, argc, argv);
}
