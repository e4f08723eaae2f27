// The window on fake services, for the window tests: no network, no files.
//   fake-window [--signed-in NAME] [--fail-login] [--slow] [--layout-report FILE]
//               [--reload-error TEXT] [--repair-failures N] [--host HOST]
// A signed-in window loads a generated 64x64 skin and a 64x32 cape for the name it signed
// in with. --slow holds every operation for 30 seconds; --reload-error fails every
// appearance load after the first with TEXT; --repair-failures fails the repair on N
// downloads, listed as the error's details; --layout-report writes the window's layout
// report to FILE; --host names the community server's host.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gui/run_gui.hpp"

using namespace quorvale::gui;

namespace {

// A test pattern: each pixel's colour follows its position, so a screenshot shows whether
// the image was drawn whole and unsmoothed.
ColorImage pattern(std::uint32_t width, std::uint32_t height, std::uint8_t blue) {
    ColorImage image{width, height, {}};
    image.rgba.reserve(static_cast<std::size_t>(width) * height * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            bool dark = ((x / 8) + (y / 8)) % 2 == 0;
            image.rgba.push_back(dark ? 200 : 20);
            image.rgba.push_back(static_cast<std::uint8_t>(x * 4));
            image.rgba.push_back(blue);
            image.rgba.push_back(255);
        }
    }
    return image;
}

LoadedAppearance fake_appearance(const std::string& name) {
    return {Appearance{name, "0f6c1e22-8a4e-4f0b-9d5e-2d1f8f0d9a11", "slim", "https://skin",
                       "https://cape"},
            pattern(64, 64, 40), pattern(64, 32, 220)};
}

}  // namespace

int main(int argc, char** argv) {
    auto services = std::make_shared<WindowServices>();
    services->server_url = "https://auth.quorvale.example";
    services->server_host = "auth.quorvale.example";
    std::optional<std::string> signed_in;
    bool fail_login = false;
    bool slow = false;
    WindowTestHooks hooks;
    std::optional<std::string> reload_error;
    int repair_failures = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--signed-in") == 0 && i + 1 < argc) {
            signed_in = argv[++i];
        } else if (std::strcmp(argv[i], "--fail-login") == 0) {
            fail_login = true;
        } else if (std::strcmp(argv[i], "--slow") == 0) {
            slow = true;
        } else if (std::strcmp(argv[i], "--layout-report") == 0 && i + 1 < argc) {
            hooks.layout_report = argv[++i];
        } else if (std::strcmp(argv[i], "--reload-error") == 0 && i + 1 < argc) {
            reload_error = argv[++i];
        } else if (std::strcmp(argv[i], "--host") == 0 && i + 1 < argc) {
            services->server_host = argv[++i];
        } else if (std::strcmp(argv[i], "--repair-failures") == 0 && i + 1 < argc) {
            repair_failures = std::stoi(argv[++i]);
        }
    }
    auto pause = [slow] {
        if (slow) {
            std::this_thread::sleep_for(std::chrono::seconds(30));
        }
    };
    // The name signed in with, shared by the workers.
    struct Player {
        std::mutex mutex;
        std::string name;
        std::atomic<int> loads{0};
    };
    auto player = std::make_shared<Player>();
    player->name = signed_in.value_or("wrenfield");
    services->saved_player_name = [signed_in] { return signed_in; };
    services->login = [fail_login, pause, player](const std::string& name,
                                                  const std::string&) -> Outcome<void> {
        pause();
        if (fail_login) {
            return std::unexpected(std::string(
                "Quorvale rejected the login: HTTP status client error (401 Unauthorized)"));
        }
        std::lock_guard lock(player->mutex);
        player->name = name;
        return {};
    };
    services->reload_appearance = [pause, player, reload_error]() -> Outcome<LoadedAppearance> {
        pause();
        if (player->loads++ > 0 && reload_error) {
            return std::unexpected(*reload_error);
        }
        std::lock_guard lock(player->mutex);
        return fake_appearance(player->name);
    };
    services->install_instance = [repair_failures]() -> Outcome<void> {
        if (repair_failures == 0) {
            return {};
        }
        std::vector<std::string> failed;
        for (int i = 0; i < repair_failures; ++i) {
            failed.push_back("Download failed: https://libraries.example/org/ow2/asm/asm/9.5/asm-" +
                             std::to_string(i) +
                             ".jar -> C:\\Users\\Player\\AppData\\Local\\Quorvale\\minecraft" +
                             "\\libraries\\org\\ow2\\asm\\asm\\9.5\\asm-" + std::to_string(i) +
                             ".jar (internal: write: No space left on device)");
        }
        return std::unexpected(
            Failure("Minecraft/Forge installation failed: mojang: base: download: " +
                        std::to_string(repair_failures) + " errors over 28 entries",
                    std::move(failed)));
    };
    services->logout = []() -> Outcome<void> { return {}; };
    auto result = run_gui(services, hooks);
    if (!result) {
        std::fprintf(stderr, "Error: %s\n", result.error().c_str());
        return 1;
    }
    return 0;
}
