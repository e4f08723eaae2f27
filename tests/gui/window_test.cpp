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
    // Drawing as fast as the swaps return takes more than a whole core (one thread never
    // rests); capped, this software renderer needs about half of one here.
    EXPECT_LT(cores, 0.8);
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

}  // namespace
}  // namespace quorvale::gui::testing
