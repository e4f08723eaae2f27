#pragma once
// What the instance services need to know about the outside beyond the account
// services' configuration: the mod lock and where the installer fetches from. The
// program fills it from the compiled-in settings, tests from their own.

#include <string>

#include "main/config.hpp"

namespace quorvale {

struct InstanceConfig {
    Config services;
    // The mod lock's text (the program's: the embedded lock).
    std::string mod_lock;
};

// The settings this program was built with.
InstanceConfig compiled_instance_config();

}  // namespace quorvale
