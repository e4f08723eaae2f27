// The real window under Xvfb with Mesa's software OpenGL, on fake services: what a person
// would see, from screenshots kept in the build folder's screenshots/.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "layout_check.hpp"
#include "window_look.hpp"
#include "x_session.hpp"

namespace quorvale::gui::testing {
namespace {

namespace fs = std::filesystem;

const Rgb signed_in{148, 207, 141};

// The width of `text` drawn by ImageMagick through the same font file, at the size the
// window's font atlas uses: its pixel size covers the font's ascent and descent.
int reference_width(const std::string& font, double window_pixels, const std::string& text) {
    constexpr double ascent_and_descent_per_em = (1901.0 + 483.0) / 2048.0;  // DejaVu Sans
    std::string size = std::to_string(window_pixels / ascent_and_descent_per_em);
    return std::stoi(command_output("convert -density 72 -font '" + font + "' -pointsize " + size +
                                    " 'label:" + text + "' -trim -format %w info:"));
}

// Rows of the box that hold a run of `colour` at least `min_pixels` long, grouped into
// bands; each band's vertical middle and the middle of its pixels across.
std::vector<std::pair<int, int>> bands(const Screenshot& shot, int x0, int y0, int x1, int y1,
                                       Rgb colour, int min_pixels) {
    std::vector<std::pair<int, int>> found;
    int start = -1;
    long sum_x = 0, n = 0;
    for (int y = y0; y <= y1; ++y) {
        int count = 0;
        long row_sum = 0;
        if (y < y1) {
            for (int x = x0; x < x1; ++x) {
                if (near(shot.at(x, y), colour, 2)) {
                    ++count;
                    row_sum += x;
                }
            }
        }
        if (count >= min_pixels) {
            if (start < 0) start = y;
            sum_x += row_sum;
            n += count;
        } else if (start >= 0) {
            found.emplace_back(static_cast<int>(sum_x / n), (start + y) / 2);
            start = -1;
            sum_x = n = 0;
        }
    }
    return found;
}

// The processor time a process has used so far, in seconds (user and system time).
double cpu_seconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // After the program's name in parentheses: the state, then utime and stime as the 12th
    // and 13th fields.
    std::istringstream rest(all.substr(all.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int i = 1; i <= 13 && rest >> field; ++i) {
        if (i >= 12) ticks += std::stol(field);
    }
    return static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

bool first_frame_drawn(const Screenshot& s) {
    return s.at(10, 10) == sidebar && s.at(600, 630) == panel;
}

class WindowTest : public ::testing::Test {
  protected:
    Child start_window(std::vector<std::string> args, const std::string& name) {
        args.insert(args.begin(), QUORVALE_FAKE_WINDOW);
        return x_.start(args, {}, fs::path(QUORVALE_SCREENSHOT_DIR) / (name + ".log"));
    }
    XSession x_;
};

TEST_F(WindowTest, SignedOutHomeThenSignInThenSkinPage) {
    Child window = start_window({}, "sign-in");
    auto home = x_.wait_for(shot_path("home-signed-out"), first_frame_drawn);
    ASSERT_TRUE(home) << "no first frame";

    // The window: its title, inner size and minimum size.
    std::string id = x_.x("xdotool search --sync --name '^Quorvale$'");
    id = id.substr(0, id.find('\n'));
    std::string geometry = x_.x("xdotool getwindowgeometry --shell " + id);
    EXPECT_NE(geometry.find("WIDTH=980"), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("HEIGHT=640"), std::string::npos) << geometry;
    EXPECT_NE(x_.x("xprop -id " + id + " WM_NORMAL_HINTS").find("minimum size: 820 by 560"),
              std::string::npos);

    // The side panel fills the left 230 points; the central panel and its card the rest.
    EXPECT_GT(home->count(0, 0, 228, 640, sidebar), 228 * 640 * 8 / 10);
    // The central panel's margin holds nothing but its own colour.
    EXPECT_EQ(home->count(232, 0, 262, 640, panel), 30 * 640);
    EXPECT_GT(home->count(232, 0, 980, 640, panel), 100000);
    EXPECT_GT(home->count(240, 100, 975, 500, card), 150000);
    auto fields = bands(*home, 240, 100, 975, 500, white, 300);
    ASSERT_EQ(fields.size(), 2u) << "the name and password fields";
    auto buttons = bands(*home, 240, 100, 975, 500, primary, 100);
    ASSERT_EQ(buttons.size(), 1u) << "the sign-in button";

    // The Cyrillic texts are drawn with their own glyphs: the ink is as wide as the same
    // text drawn through the same font by ImageMagick (a missing-glyph box is narrower).
    auto title = home->ink_columns(240, 20, 975, 80, heading, 60);
    ASSERT_TRUE(title);
    int title_reference = reference_width(QUORVALE_FONT_BOLD_FILE, 31, "Добро пожаловать");
    EXPECT_NEAR(title->second - title->first + 1, title_reference, title_reference * 0.04);
    auto nav = home->ink_columns(22, 135, 208, 168, panel, 60);
    ASSERT_TRUE(nav);
    int nav_reference = reference_width(QUORVALE_FONT_FILE, 15, "⌂   Главная");
    EXPECT_NEAR(nav->second - nav->first + 1, nav_reference, nav_reference * 0.06);

    // Sign in through the form.
    x_.click(fields[0].first, fields[0].second);
    x_.type("wrenfield");
    x_.click(fields[1].first, fields[1].second);
    x_.type("secret pass 12");
    x_.click(buttons[0].first, buttons[0].second);
    auto signed_in_home = x_.wait_for(shot_path("home-signed-in"), [](const Screenshot& s) {
        return s.count(240, 100, 975, 640, play) > 5000 &&
               s.count(240, 20, 975, 80, primary, 40) > 20;
    });
    ASSERT_TRUE(signed_in_home) << "no signed-in home page";
    EXPECT_GT(signed_in_home->count(0, 500, 228, 620, signed_in, 40), 20) << "status line";
    EXPECT_GT(signed_in_home->count(0, 555, 228, 590, panel, 60), 50) << "player name";

    // The skin page: both previews, the skin drawn whole with sharp pixels.
    x_.click(100, 203);
    auto skin_page = x_.wait_for(shot_path("skin-page"), [](const Screenshot& s) {
        return s.count(240, 150, 975, 450, preview) > 20000;
    });
    ASSERT_TRUE(skin_page);
    // The fake skin's blue is 40, the cape's 220, on every pixel; nearest-neighbour
    // filtering keeps the exact colours.
    auto skin_box = [&](int blue, int x0, int x1) {
        int left = 9999, right = -1, top = 9999, bottom = -1;
        for (int y = 150; y < 500; ++y)
            for (int x = x0; x < x1; ++x) {
                Rgb c = skin_page->at(x, y);
                if (c.b == blue && (c.r == 200 || c.r == 20) && c.g % 4 == 0) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        return std::array<int, 2>{right - left + 1, bottom - top + 1};
    };
    auto skin = skin_box(40, 240, 605);
    EXPECT_NEAR(skin[0], 136, 2);
    EXPECT_NEAR(skin[1], 136, 2);
    auto cape = skin_box(220, 605, 975);
    EXPECT_NEAR(cape[0], 136, 2);
    EXPECT_NEAR(cape[1], 68, 2);
    EXPECT_GE(skin_page->count(240, 150, 605, 500, Rgb{200, 16, 40}), 20);
    EXPECT_TRUE(window.running());
}

TEST_F(WindowTest, RejectedSignInShowsTheRedLine) {
    Child window = start_window({"--fail-login"}, "rejected");
    auto home = x_.wait_for(shot_path("rejected-before"), first_frame_drawn);
    ASSERT_TRUE(home);
    auto fields = bands(*home, 240, 100, 975, 500, white, 300);
    ASSERT_EQ(fields.size(), 2u);
    x_.click(fields[0].first, fields[0].second);
    x_.type("wrenfield");
    x_.click(fields[1].first, fields[1].second);
    x_.type("wrong");
    x_.x("xdotool key Return");
    auto rejected = x_.wait_for(shot_path("rejected"), [](const Screenshot& s) {
        return s.count(240, 20, 975, 80, play, 40) > 50;
    });
    ASSERT_TRUE(rejected) << "no error line";
    // Still signed out: the form is there.
    EXPECT_EQ(bands(*rejected, 240, 100, 975, 560, white, 300).size(), 2u);
}

TEST_F(WindowTest, BusySpinnerKeepsDrawingAndDisablesPlay) {
    Child window = start_window({"--signed-in", "wrenfield", "--slow"}, "busy");
    auto first = x_.wait_for(shot_path("busy"), [](const Screenshot& s) {
        return first_frame_drawn(s) && s.count(240, 100, 975, 640, Rgb{210, 169, 156}, 30) > 2000;
    });
    ASSERT_TRUE(first) << "no busy home page";
    // The play button is drawn in the disabled look, never in its own colour.
    EXPECT_EQ(first->count(240, 100, 975, 640, play), 0);
    EXPECT_GT(first->count(240, 20, 975, 80, primary, 40), 20) << "busy row";
    // Without any input, the spinner turns: later frames differ from the first.
    auto turned = x_.wait_for(shot_path("busy-later"), [&](const Screenshot& s) {
        for (int y = 25; y < 70; ++y)
            for (int x = 260; x < 300; ++x)
                if (!(s.at(x, y) == first->at(x, y))) return true;
        return false;
    });
    EXPECT_TRUE(turned);

    // While it turns, the window draws at the display's rate, not as fast as the buffer
    // swaps return (Xvfb's do at once): a small part of one core.
    auto start = std::chrono::steady_clock::now();
    double cpu_before = cpu_seconds(window.pid());
    std::this_thread::sleep_for(std::chrono::seconds(4));
    double cores = (cpu_seconds(window.pid()) - cpu_before) /
                   std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("busy window: %.3f of a processor core while the spinner turns\n", cores);
    RecordProperty("busy_cpu_cores", std::to_string(cores));
    // Drawing as fast as the swaps return took from 1.2 to over 4 cores here (one thread never
    // rests, Mesa's render threads add theirs); capped, about half of one.
    EXPECT_LT(cores, 0.9);
    EXPECT_TRUE(window.running());
}

// At 150 % (Xft.dpi 144) the window keeps its size in points, each point 1.5 pixels: the
// window, its minimum size, the side panel and the text are half as large again.
TEST(WindowDensity, KeepsItsSizeInPointsAt144Dpi) {
    XSession x(1920, 1200);
    x.x("xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER 'Xft.dpi: 144'");
    Child window =
        x.start({QUORVALE_FAKE_WINDOW}, {}, fs::path(QUORVALE_SCREENSHOT_DIR) / "home-150.log");
    auto home = x.wait_for(shot_path("home-150"), [](const Screenshot& s) {
        return s.at(15, 15) == sidebar && s.at(900, 945) == panel;
    });
    ASSERT_TRUE(home) << "no first frame";
    std::string id = x.x("xdotool search --sync --name '^Quorvale$'");
    id = id.substr(0, id.find('\n'));
    std::string geometry = x.x("xdotool getwindowgeometry --shell " + id);
    EXPECT_NE(geometry.find("WIDTH=1470"), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("HEIGHT=960"), std::string::npos) << geometry;
    EXPECT_NE(x.x("xprop -id " + id + " WM_NORMAL_HINTS").find("minimum size: 1230 by 840"),
              std::string::npos);
    EXPECT_GT(home->count(0, 0, 342, 960, sidebar), 342 * 960 * 8 / 10);
    EXPECT_EQ(home->count(348, 0, 393, 960, panel), 45 * 960);
    // The glyphs are rasterised at the larger size, not enlarged: the heading's ink is as
    // wide as the text drawn at 46.5 pixels.
    auto title = home->ink_columns(360, 30, 1462, 120, heading, 60);
    ASSERT_TRUE(title);
    int title_reference = reference_width(QUORVALE_FONT_BOLD_FILE, 31 * 1.5, "Добро пожаловать");
    EXPECT_NEAR(title->second - title->first + 1, title_reference, title_reference * 0.04);
    EXPECT_TRUE(window.running());
}

// The layout report of the window at its default size (980 by 640 points) and its minimum
// (820 by 560), at 96 and 144 dpi: on the signed-out and signed-in home page, the skin page
// with a skin and a cape, with a three-line error line, and the home page with a repair
// that failed on five downloads. Within each card, panel and scroll area nothing overlaps,
// and everything lies inside its card and the window.
class WindowLayout : public ::testing::TestWithParam<int> {};

constexpr const char* long_name = "WWWWWWWWWWWWWWWW";  // the game's longest name
constexpr const char* long_host = "play.community-server-with-a-long-name.quorvale.example";
// Three lines at the default size, at 96 and 144 dpi alike.
constexpr const char* long_error =
    "cannot reach Quorvale profile service: error sending request for url "
    "(https://auth.quorvale.example/session/session/minecraft/profile/"
    "0f6c1e228a4e4f0b9d5e2d1f8f0d9a11?unsigned=true): operation timed out after 90000 "
    "milliseconds with 0 bytes received";

TEST_P(WindowLayout, NothingOverlapsOrLeavesItsCardAtEitherSize) {
    const int dpi = GetParam();
    const double scale = dpi / 96.0;
    XSession x(1920, 1200);
    if (dpi != 96) {
        x.x("xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER 'Xft.dpi: " +
            std::to_string(dpi) + "'");
    }
    const std::string tag = "layout-" + std::to_string(dpi);
    const fs::path report = fs::path(QUORVALE_SCREENSHOT_DIR) / (tag + ".report");
    fs::remove(report);
    Child window =
        x.start({QUORVALE_FAKE_WINDOW, "--layout-report", report.string(), "--reload-error",
                 long_error, "--repair-failures", "5", "--host", long_host},
                {}, fs::path(QUORVALE_SCREENSHOT_DIR) / (tag + ".log"));
    std::string id;
    for (int i = 0; i < 300 && id.empty(); ++i) {
        id = x.x("xdotool search --name '^Quorvale$' 2>/dev/null || true");
        id = id.substr(0, id.find('\n'));
        if (id.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(id.empty()) << "no window";

    struct Size {
        int width, height;
    };
    const Size sizes[] = {{980, 640}, {820, 560}};
    auto resize = [&](Size size) {
        x.x("xdotool windowsize " + id + " " + std::to_string(std::lround(size.width * scale)) +
            " " + std::to_string(std::lround(size.height * scale)));
    };
    // The report once it shows what `ready` asks at `size` and has stopped changing.
    auto settle = [&](Size size,
                      const std::function<bool(const Layout&)>& ready) -> std::optional<Layout> {
        std::string last;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            auto layout = read_layout(report);
            if (layout && std::abs(layout->width - size.width * scale) < 0.5 &&
                std::abs(layout->height - size.height * scale) < 0.5 && ready(*layout)) {
                if (layout->raw == last) return layout;
                last = layout->raw;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        return std::nullopt;
    };
    auto click = [&](const LayoutRecord* r) {
        ASSERT_NE(r, nullptr);
        x.click(r->outer.centre_x(), r->outer.centre_y());
    };
    // Each state at both sizes: the report's check, the screenshot kept, the state's own
    // checks; the window ends at its default size again.
    auto at_both_sizes =
        [&](const std::string& state, const std::function<bool(const Layout&)>& ready,
            const std::function<void(const Layout&, const Screenshot&, Size)>& checks)
        -> std::optional<Layout> {
        std::optional<Layout> first;
        for (Size size : sizes) {
            resize(size);
            std::string where = state + " at " + std::to_string(size.width) + "x" +
                                std::to_string(size.height) + ", " + std::to_string(dpi) + " dpi";
            auto layout = settle(size, ready);
            if (!layout) {
                ADD_FAILURE() << "no settled layout for " << where << ":\n"
                              << (read_layout(report) ? read_layout(report)->raw : "");
                return std::nullopt;
            }
            fs::path png = shot_path(tag + "-" + state + "-" + std::to_string(size.width) + "x" +
                                     std::to_string(size.height));
            Screenshot shot = x.screenshot(png);
            // The kept file shows the window alone.
            command_output("convert '" + png.string() + "' -crop " +
                           std::to_string(std::lround(size.width * scale)) + "x" +
                           std::to_string(std::lround(size.height * scale)) + "+0+0 +repage '" +
                           png.string() + "'");
            for (const std::string& fault : layout_faults(*layout)) {
                ADD_FAILURE() << where << ": " << fault;
            }
            checks(*layout, shot, size);
            if (!first) first = layout;
        }
        resize(sizes[0]);
        return first;
    };
    const double line = 15 * scale;  // one line of body text
    auto no_checks = [](const Layout&, const Screenshot&, Size) {};

    // Signed out: the sign-in form.
    auto signed_out = at_both_sizes(
        "home-signed-out",
        [](const Layout& l) {
            return l.find("field", "##password") && l.find("button", "Войти") &&
                   l.find("link", "Открыть страницу регистрации по приглашению");
        },
        no_checks);
    ASSERT_TRUE(signed_out);
    // Signs in with the longest name, through the form.
    auto form = settle(sizes[0], [](const Layout& l) { return l.find("button", "Войти"); });
    ASSERT_TRUE(form);
    click(form->find("field", "##account-name"));
    x.type(long_name);
    click(form->find("field", "##password"));
    x.type("secret pass 12");
    click(form->find("button", "Войти"));

    // Signed in: the server card with the play button beside its texts, the mods and
    // account cards; the name in the side panel takes two lines.
    auto home = at_both_sizes(
        "home-signed-in",
        [](const Layout& l) {
            return l.find("button", "Играть") && l.find("text", "Внешний вид синхронизирован.");
        },
        [&](const Layout& l, const Screenshot& shot, Size) {
            const LayoutRecord* name = l.find("text", long_name);
            ASSERT_NE(name, nullptr);
            EXPECT_EQ(l.parent(*name)->text, "sidebar");
            EXPECT_GE(name->outer.height(), 2 * line - 1) << "the name does not wrap";
            const LayoutRecord* server = l.find("text", "Сервер: ", true);
            ASSERT_NE(server, nullptr);
            EXPECT_GE(server->outer.height(), 2 * line - 1) << "the host does not wrap";
            // The report is what is drawn: the play button's fill lies where it says.
            const LayoutRecord* play_button = l.find("button", "Играть");
            auto ink = shot.ink_columns(0, 0, static_cast<int>(l.width), static_cast<int>(l.height),
                                        play, 0);
            ASSERT_TRUE(ink);
            EXPECT_NEAR(ink->first, play_button->outer.x0, 2);
            EXPECT_NEAR(ink->second + 1, play_button->outer.x1, 2);
        });
    ASSERT_TRUE(home);

    // The skin page: both cards with their previews, their buttons level, and at the default
    // size everything in view without scrolling.
    auto skin_checks = [&](const Layout& l, const Screenshot&, Size size) {
        const LayoutRecord* skin_button = l.find("button", "Выбрать скин…");
        const LayoutRecord* cape_button = l.find("button", "Выбрать плащ…");
        ASSERT_TRUE(skin_button && cape_button);
        EXPECT_NEAR(skin_button->outer.y0, cape_button->outer.y0, 0.05);
        const LayoutRecord* page = l.find("scroll", "page");
        ASSERT_NE(page, nullptr);
        if (size.width == 980) {
            EXPECT_LE(page->inner.y1, page->outer.y1 + 0.02)
                << "the skin page does not fit the default size";
        }
    };
    auto skin_ready = [](const Layout& l) {
        return l.find("image", "player-skin") && l.find("image", "player-cape") &&
               l.find("text", "Профиль ", true) && l.find("radio", "Тонкие руки");
    };
    click(home->find("button", "♙   Скин и плащ"));
    auto skin = at_both_sizes(
        "skin",
        [&](const Layout& l) {
            return skin_ready(l) && l.find("text", "Внешний вид синхронизирован.");
        },
        skin_checks);
    ASSERT_TRUE(skin);

    // A failed reload: the three-line error above the same page.
    click(skin->find("button", "Обновить данные профиля"));
    auto failed = at_both_sizes(
        "skin-error",
        [&](const Layout& l) { return skin_ready(l) && l.find("text", "Ошибка: cannot", true); },
        [&](const Layout& l, const Screenshot& shot, Size size) {
            skin_checks(l, shot, size);
            if (size.width == 980) {
                EXPECT_NEAR(l.find("text", "Ошибка: cannot", true)->outer.height(), 3 * line, 1)
                    << "the error line should take three lines";
            }
        });
    ASSERT_TRUE(failed);

    // A repair that failed on five downloads: the first three and how many more, under the
    // error line.
    click(failed->find("button", "⌂   Главная"));
    auto home_again = settle(sizes[0], [](const Layout& l) {
        return l.find("button", "Проверить и починить") && l.find("text", "Ошибка: cannot", true);
    });
    ASSERT_TRUE(home_again);
    click(home_again->find("button", "Проверить и починить"));
    auto repair = at_both_sizes(
        "home-repair-failed",
        [](const Layout& l) { return l.find("text", "… и ещё 2") != nullptr; },
        [&](const Layout& l, const Screenshot&, Size) {
            const LayoutRecord* error = l.find("text", "Ошибка: Minecraft/Forge", true);
            ASSERT_NE(error, nullptr);
            int details = 0;
            for (const LayoutRecord& r : l.records) {
                if (r.parent == error->parent && r.text.starts_with("Download failed: ")) {
                    ++details;
                    EXPECT_NE(r.text.find("No space left on device"), std::string::npos);
                }
            }
            EXPECT_EQ(details, 3);
        });
    ASSERT_TRUE(repair);
    EXPECT_TRUE(window.running());
}

INSTANTIATE_TEST_SUITE_P(Densities, WindowLayout, ::testing::Values(96, 144),
                         [](const auto& info) { return std::to_string(info.param) + "dpi"; });

}  // namespace
}  // namespace quorvale::gui::testing
