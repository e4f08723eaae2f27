#pragma once
// What the window tests look for on a screenshot: the theme's colours as drawn, and where
// the screenshots are kept.

#include <filesystem>
#include <string>

#include "x_session.hpp"

namespace quorvale::gui::testing {

inline const Rgb sidebar{41, 61, 45};
inline const Rgb panel{248, 241, 222};
inline const Rgb card{255, 251, 240};
inline const Rgb heading{41, 61, 45};
inline const Rgb primary{74, 99, 73};
inline const Rgb play{177, 99, 93};
inline const Rgb preview{233, 226, 207};
inline const Rgb white{255, 255, 255};

inline std::filesystem::path shot_path(const std::string& name) {
    return std::filesystem::path(QUORVALE_SCREENSHOT_DIR) / (name + ".png");
}

}  // namespace quorvale::gui::testing
