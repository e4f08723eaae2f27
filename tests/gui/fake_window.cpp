// The window on fake services, for the window tests: no network, no files.
//   fake-window [--signed-in NAME] [--fail-login] [--busy]
// A signed-in window loads a generated 64x64 skin and a 64x32 cape.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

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
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--signed-in") == 0 && i + 1 < argc) {
            signed_in = argv[++i];
        } else if (std::strcmp(argv[i], "--fail-login") == 0) {
            fail_login = true;
        } else if (std::strcmp(argv[i], "--slow") == 0) {
            slow = true;
        }
    }
    auto pause = [slow] {
        if (slow) {
            std::this_thread::sleep_for(std::chrono::seconds(30));
        }
    };
    services->saved_player_name = [signed_in] { return signed_in; };
    services->login = [fail_login, pause](const std::string&, const std::string&) -> Outcome<void> {
        pause();
        if (fail_login) {
            return std::unexpected(std::string(
                "Quorvale rejected the login: HTTP status client error (401 Unauthorized)"));
        }
        return {};
    };
    std::string name = signed_in.value_or("wrenfield");
    services->reload_appearance = [name, pause]() -> Outcome<LoadedAppearance> {
        pause();
        return fake_appearance(name);
    };
    services->logout = []() -> Outcome<void> { return {}; };
    auto result = run_gui(services);
    if (!result) {
        std::fprintf(stderr, "Error: %s\n", result.error().c_str());
        return 1;
    }
    return 0;
}
