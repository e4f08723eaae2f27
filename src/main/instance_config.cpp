#include "main/instance_config.hpp"

#include "main/mod_lock.hpp"

namespace quorvale {

InstanceConfig compiled_instance_config() {
    InstanceConfig config;
    config.services = compiled_config();
    config.mod_lock = std::string(embedded_mod_lock());
    return config;
}

}  // namespace quorvale
