// The launcher's entry function on a configuration that the tests choose: the community
// server's URL, the certificate authority to trust and the stand-in data folder come from
// the test's environment. Only this test program reads them; the release program reads
// nothing of the kind.

#include <cstdlib>
#include <string>

#include "main/entry/program.hpp"
#include "main/instance_config.hpp"

namespace {

std::string setting(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace

int main(int argc, char** argv) {
    quorvale::InstanceConfig instance = quorvale::compiled_instance_config();
    quorvale::Config& config = instance.services;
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
    config.no_proxy = "127.0.0.1,localhost";
    // The installer's outside services and the mod lock.
    struct Setting {
        const char* name;
        std::string* value;
    };
    for (Setting s : {Setting{"QUORVALE_TEST_MOD_LOCK", &instance.mod_lock},
                      Setting{"QUORVALE_TEST_VENDOR_META_URL", &instance.vendor_meta_url},
                      Setting{"QUORVALE_TEST_VENDOR_ASSETS_URL", &instance.vendor_assets_url},
                      Setting{"QUORVALE_TEST_VENDOR_LIBRARIES_URL", &instance.vendor_libraries_url},
                      Setting{"QUORVALE_TEST_MAVEN_CENTRAL_URL", &instance.maven_central_url},
                      Setting{"QUORVALE_TEST_FORGE_MAVEN_URL", &instance.forge_maven_url}}) {
        if (auto value = setting(s.name); !value.empty()) {
            *s.value = value;
        }
    }
    if (auto size = setting("QUORVALE_TEST_AGENT_SIZE"); !size.empty()) {
        config.agent_size = std::stoull(size);
        config.agent_sha256 = setting("QUORVALE_TEST_AGENT_SHA256");
    }
    if (auto java = setting("QUORVALE_TEST_JAVA"); !java.empty()) {
        instance.jvm_selection = windlass::base::JvmSelection::Fixed{java};
    }
    if (auto work = setting("QUORVALE_TEST_LOADER_WORK_ROOT"); !work.empty()) {
        instance.loader_work_root = work;
    }
    return quorvale::run_program(instance, argc, argv);
}
