// The launcher's own window (the entry function of the test program, no subcommand) under
// Xvfb against the fake community server: signing in and the skin page with the server's
// skin and cape.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "../main/program/loopback_install_env.hpp"
#include "../main/program/stub_agent.hpp"
#include "../support/community_server.hpp"
#include "fake_forge.hpp"
#include "window_look.hpp"
#include "x_session.hpp"

namespace quorvale::gui::testing {
namespace {

namespace fs = std::filesystem;

// The fake skin's four quadrants and the cape's two halves.
const Rgb skin_colours[] = {{200, 16, 40}, {16, 80, 200}, {40, 200, 16}, {240, 208, 32}};
const Rgb cape_colours[] = {{120, 30, 150}, {30, 150, 140}};

std::string hex(Rgb c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
    return text;
}

std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The white text fields of the page, as one middle point each.
std::vector<std::pair<int, int>> white_fields(const Screenshot& shot) {
    std::vector<std::pair<int, int>> found;
    int start = -1;
    for (int y = 100; y <= 560; ++y) {
        bool row = y < 560 && shot.count(240, y, 975, y + 1, white) > 300;
        if (row && start < 0) start = y;
        if (!row && start >= 0) {
            found.emplace_back(600, (start + y) / 2);
            start = -1;
        }
    }
    return found;
}

class WindowServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        server_.reset();
        char folder[] = "/tmp/quorvale-window-XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        root_ = folder;
        // The skin and cape: flat colour blocks, so that every preview pixel is one of them.
        fs::path skin = root_ / "skin.png";
        fs::path cape = root_ / "cape.png";
        command_output("convert -size 32x32 xc:'" + hex(skin_colours[0]) + "' xc:'" +
                       hex(skin_colours[1]) + "' +append \\( -size 32x32 xc:'" +
                       hex(skin_colours[2]) + "' xc:'" + hex(skin_colours[3]) +
                       "' +append \\) -append -define png:color-type=6 PNG32:'" + skin.string() +
                       "'");
        command_output("convert -size 32x32 xc:'" + hex(cape_colours[0]) + "' xc:'" +
                       hex(cape_colours[1]) + "' +append -define png:color-type=6 PNG32:'" +
                       cape.string() + "'");
        for (auto [name, path] : {std::pair{"steve-skin", skin}, std::pair{"steve-cape", cape}}) {
            server_.control("texture", std::string("{\"name\":\"") + name + "\",\"body_b64\":\"" +
                                           test_support::base64(file_bytes(path)) + "\"}");
        }
        std::string base = server_.base_url();
        server_.control("profile",
                        "{\"id\":\"8667ba71b85a4004af54457a9734eed7\",\"textures\":{\"SKIN\":{"
                        "\"url\":\"" +
                            base +
                            "/textures/steve-skin\",\"metadata\":{\"model\":"
                            "\"slim\"}},\"CAPE\":{\"url\":\"" +
                            base + "/textures/steve-cape\"}}}");
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    Child start_window(std::vector<std::string> env = {}) {
        env.push_back("QUORVALE_TEST_SERVER_URL=" + server_.base_url());
        env.push_back("QUORVALE_TEST_CA_FILE=" + server_.ca_file().string());
        env.push_back("QUORVALE_TEST_DATA_ROOT=" + root_.string());
        return x_.start({QUORVALE_TEST_PROGRAM}, env,
                        fs::path(QUORVALE_SCREENSHOT_DIR) / "server-window.log");
    }

    // Signs in through the form and waits for the signed-in home page.
    void sign_in(const std::string& shot) {
        auto home = x_.wait_for(shot_path(shot + "-home"), [](const Screenshot& s) {
            return s.at(10, 10) == sidebar && white_fields(s).size() == 2;
        });
        ASSERT_TRUE(home);
        auto fields = white_fields(*home);
        x_.click(fields[0].first, fields[0].second);
        x_.type("steve");
        x_.click(fields[1].first, fields[1].second);
        x_.type("secret");
        x_.x("xdotool key Return");
        ASSERT_TRUE(x_.wait_for(shot_path(shot + "-signed-in"), [](const Screenshot& s) {
            return s.count(240, 100, 975, 640, play) > 5000 &&
                   s.count(240, 20, 975, 80, primary, 40) > 20;
        }));
    }

    test_support::CommunityServer& server_ = test_support::community_server();
    fs::path root_;
    XSession x_;
};

TEST_F(WindowServerTest, SignInAndTheServersSkinAndCape) {
    Child window = start_window();
    auto home = x_.wait_for(shot_path("server-home-signed-out"), [](const Screenshot& s) {
        return s.at(10, 10) == sidebar && s.at(600, 630) == panel && white_fields(s).size() == 2;
    });
    ASSERT_TRUE(home) << "no sign-in form";
    auto fields = white_fields(*home);

    // A wrong password: the red line, still signed out.
    x_.click(fields[0].first, fields[0].second);
    x_.type("steve");
    x_.click(fields[1].first, fields[1].second);
    x_.type("not-the-password");
    x_.x("xdotool key Return");
    auto refused = x_.wait_for(shot_path("server-sign-in-refused"), [](const Screenshot& s) {
        return s.count(240, 20, 975, 80, play, 40) > 50;
    });
    ASSERT_TRUE(refused) << "no error line";
    EXPECT_FALSE(fs::exists(root_ / "Quorvale" / "session.json"));

    // The right one (the field was emptied by the refused attempt).
    auto again = white_fields(*refused);
    ASSERT_EQ(again.size(), 2u);
    x_.click(again[1].first, again[1].second);
    x_.type("secret");
    x_.x("xdotool key Return");
    auto signed_in = x_.wait_for(shot_path("server-home-signed-in"), [](const Screenshot& s) {
        return s.count(240, 100, 975, 640, play) > 5000 && s.count(240, 20, 975, 80, play, 40) == 0;
    });
    ASSERT_TRUE(signed_in) << "not signed in";
    EXPECT_TRUE(fs::exists(root_ / "Quorvale" / "session.json"));

    // The skin page shows the server's images, every pixel exact.
    x_.click(100, 203);
    auto skin_page = x_.wait_for(shot_path("server-skin-page"), [](const Screenshot& s) {
        return s.count(240, 150, 975, 500, preview) > 20000 &&
               s.count(240, 150, 605, 500, skin_colours[0]) > 1000;
    });
    ASSERT_TRUE(skin_page) << "no skin preview";
    for (Rgb c : skin_colours) {
        // A quadrant of 32 by 32 pixels drawn at 68 by 68.
        EXPECT_NEAR(skin_page->count(240, 150, 605, 500, c), 68 * 68, 300) << hex(c);
    }
    for (Rgb c : cape_colours) {
        EXPECT_NEAR(skin_page->count(605, 150, 975, 500, c), 68 * 68, 300) << hex(c);
    }
    EXPECT_TRUE(window.running());
}

// "Выбрать скин…" opens the system's file chooser; the file chosen there is uploaded with
// the model choice.
TEST_F(WindowServerTest, ChooseSkinThroughTheFileDialog) {
    Child window = start_window();
    ASSERT_NO_FATAL_FAILURE(sign_in("dialog"));
    x_.click(100, 203);
    auto page = x_.wait_for(shot_path("dialog-skin-page"), [](const Screenshot& s) {
        return s.count(240, 150, 605, 500, skin_colours[0]) > 1000;
    });
    ASSERT_TRUE(page);
    // The primary button of the skin card: the first band of its fill below the preview.
    int button_y = -1;
    for (int y = 430; y < 600 && button_y < 0; ++y) {
        if (page->count(284, y, 434, y + 1, primary) > 100) button_y = y + 15;
    }
    ASSERT_GT(button_y, 0);
    const std::set<std::string> before = x_.visible_windows();
    x_.click(359, button_y);
    // The chooser is a new visible window of its own.
    std::string dialog;
    for (int i = 0; i < 300 && dialog.empty(); ++i) {
        for (const std::string& id : x_.visible_windows()) {
            if (!before.contains(id)) dialog = id;
        }
        if (dialog.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(dialog.empty()) << "no file chooser";
    x_.screenshot(shot_path("dialog-open"));
    // A chooser mapped but not yet taking keys drops what is typed, and now and again one
    // ignores every Return while GTK reports keys sent to an unrealized widget; typing the
    // name again has brought it back, so the name is typed again until the chooser closes. Ctrl+L
    // opens the location entry; it would toggle an open one shut, so a retry selects the entry's
    // text and types over it instead.
    bool closed = false;
    for (int attempt = 0; attempt < 5 && !closed; ++attempt) {
        x_.x("xdotool windowfocus --sync " + dialog + " 2>/dev/null || true");
        // Typed through the server's input (GTK ignores events sent to a window directly),
        // into the chooser, which has the keyboard focus now.
        x_.x(std::string("xdotool mousemove --sync 600 400 key ") +
             (attempt == 0 ? "ctrl+l" : "ctrl+a"));
        x_.x("xdotool type --delay 10 '" + (root_ / "skin.png").string() + "'");
        x_.screenshot(shot_path("dialog-typed"));
        // The chooser enables its Open button a moment after the entry last changed, and
        // ignores a Return that comes before; Return again until it takes the file.
        for (int press = 0; press < 5 && !closed; ++press) {
            x_.x("xdotool key Return");
            for (int i = 0; i < 20 && !closed; ++i) {
                closed = !x_.visible_windows().contains(dialog);
                if (!closed) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
    }
    ASSERT_TRUE(closed) << "the file chooser took no file";
    auto uploaded = x_.wait_for(shot_path("dialog-uploaded"), [&](const Screenshot& s) {
        return server_.log().find("\"PUT\"") != std::string::npos &&
               s.count(240, 150, 605, 500, skin_colours[0]) > 1000 &&
               s.count(240, 20, 975, 80, primary, 40) > 20;
    });
    ASSERT_TRUE(uploaded) << server_.log();
    std::string log = server_.log();
    EXPECT_NE(log.find("/authlib-injector/api/user/profile/8667ba71b85a4004af54457a9734eed7/skin"),
              std::string::npos);
    EXPECT_NE(log.find(test_support::base64(file_bytes(root_ / "skin.png"))), std::string::npos);
    EXPECT_NE(log.find(test_support::base64("slim")), std::string::npos);
}

// "Проверить и починить" installs the instance through the real installer (the core's
// loopback vendor and Forge repository) and reports it ready.
TEST_F(WindowServerTest, RepairInstallsTheInstance) {
    Child window = start_window(quorvale::testing::loopback_install_env(root_));
    ASSERT_NO_FATAL_FAILURE(sign_in("repair"));
    auto home = x_.screenshot(shot_path("repair-before"));
    // The plain button of the mods card (the left one of the two small cards).
    const Rgb plain{225, 225, 222};
    int button_y = -1;
    for (int y = 250; y < 600 && button_y < 0; ++y) {
        if (home.count(264, y, 600, y + 1, plain) > 60) button_y = y + 8;
    }
    ASSERT_GT(button_y, 0);
    x_.click(330, button_y);
    const fs::path version = root_ / "Quorvale" / "minecraft" / "versions" /
                             "forge-1.20.1-47.4.28" / "forge-1.20.1-47.4.28.json";
    auto line_width = [](const Screenshot& s) {
        auto ink = s.ink_columns(240, 20, 975, 80, primary, 40);
        return ink ? ink->second - ink->first : 0;
    };
    const int synced_width = line_width(home);
    auto ready = x_.wait_for(shot_path("repair-done"), [&](const Screenshot& s) {
        // The install is on disk, and a green line of another width ("Сборка полностью
        // готова." is shorter than the appearance line) replaced the busy row.
        int width = line_width(s);
        return fs::exists(version) && width > 50 && width < synced_width - 20 &&
               s.count(240, 25, 300, 70, Rgb{230, 226, 207}, 3) > 100 &&
               s.count(240, 100, 975, 640, play) > 5000;
    });
    ASSERT_TRUE(ready);
    EXPECT_TRUE(fs::is_regular_file(version));
}

// "Играть" refreshes, installs, prepares and starts the game without waiting for it.
TEST_F(WindowServerTest, PlayStartsTheGame) {
    std::string agent = quorvale::testing::build_stub_agent(root_ / "agent-build");
    server_.answer("/releases/v2.6.6/Loki-2.6.6.jar", 200, agent);
    fs::path started = root_ / "game-started";
    auto env = quorvale::testing::loopback_install_env(root_);
    env.push_back("QUORVALE_TEST_AGENT_SIZE=" + std::to_string(agent.size()));
    env.push_back("QUORVALE_TEST_AGENT_SHA256=" + quorvale::testing::sha256_hex(agent));
    Child window = start_window(env);
    ASSERT_NO_FATAL_FAILURE(sign_in("play"));
    auto home = x_.screenshot(shot_path("play-before"));
    auto buttons = home.ink_columns(600, 100, 975, 300, play, 0);
    ASSERT_TRUE(buttons);
    int play_y = -1;
    for (int y = 100; y < 300 && play_y < 0; ++y) {
        if (home.count(600, y, 975, y + 1, play) > 100) play_y = y + 25;
    }
    ASSERT_GT(play_y, 0);
    auto line_width = [](const Screenshot& s) {
        auto ink = s.ink_columns(240, 20, 975, 80, primary, 40);
        return ink ? ink->second - ink->first : 0;
    };
    const int synced_width = line_width(home);
    x_.click((buttons->first + buttons->second) / 2, play_y);
    // "Minecraft запущен. Приятной игры!" is longer than the appearance line.
    auto launched = x_.wait_for(shot_path("play-started"), [&](const Screenshot& s) {
        // The result line's frame (the busy row has none) around a longer green text.
        return s.count(240, 25, 300, 70, Rgb{230, 226, 207}, 3) > 100 &&
               line_width(s) > synced_width + 10;
    });
    ASSERT_TRUE(launched);
    EXPECT_TRUE(fs::is_regular_file(root_ / "Quorvale" / "agents" / "Loki-2.6.6.jar"));
    EXPECT_EQ(server_.log().find("/auth/refresh") != std::string::npos, true);
    EXPECT_TRUE(window.running());
}

}  // namespace
}  // namespace quorvale::gui::testing
