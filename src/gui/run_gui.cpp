#include "gui/run_gui.hpp"

#include <GLFW/glfw3.h>
#include <fmt/format.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "gui/fonts.hpp"
#include "gui/launcher_app.hpp"
#include "gui/layout_report.hpp"
#include "gui/pages.hpp"
#include "gui/style.hpp"

#ifndef GL_CLAMP_TO_EDGE
#define GL_CLAMP_TO_EDGE 0x812F
#endif

namespace quorvale::gui {

namespace {

// GLFW reports its failures through a callback; the last one names why a call failed.
std::string last_glfw_error;

void remember_glfw_error(int /*code*/, const char* description) {
    last_glfw_error = description != nullptr ? description : "unknown error";
}

class GlTexture final : public Texture {
  public:
    explicit GlTexture(const ColorImage& image) : width_(image.width), height_(image.height) {
        glGenTextures(1, &name_);
        glBindTexture(GL_TEXTURE_2D, name_);
        // Sharp pixels when the preview enlarges a 64-pixel skin; no mipmaps.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(image.width),
                     static_cast<GLsizei>(image.height), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     image.rgba.data());
    }
    ~GlTexture() override { glDeleteTextures(1, &name_); }
    void* id() const override {
        return reinterpret_cast<void*>(static_cast<std::uintptr_t>(name_));
    }
    std::uint32_t width() const override { return width_; }
    std::uint32_t height() const override { return height_; }

  private:
    GLuint name_ = 0;
    std::uint32_t width_;
    std::uint32_t height_;
};

class GlfwContext final : public GuiContext {
  public:
    void request_repaint() override {
        // A worker may finish after the window has gone: GLFW is then no longer there.
        std::lock_guard lock(mutex_);
        if (open_) {
            glfwPostEmptyEvent();
        }
    }
    std::unique_ptr<Texture> load_texture(std::string_view /*name*/,
                                          const ColorImage& image) override {
        if (image.width == 0 || image.height == 0 ||
            image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
            return nullptr;
        }
        return std::make_unique<GlTexture>(image);
    }
    void close() {
        std::lock_guard lock(mutex_);
        open_ = false;
    }

  private:
    std::mutex mutex_;
    bool open_ = true;
};

// Set by every input event; the loop then draws a few more frames. Touched on the GUI
// thread only (GLFW calls back from inside its event functions).
bool input_seen = false;
// Keys pressed since the last frame. This toolkit version reads keys as held-down flags,
// so a press and its release handled in one batch of events would never be seen; such a
// key is held down for one frame.
std::vector<int> keys_pressed;

void install_input_notes(GLFWwindow* window) {
    // Installed before the toolkit's backend, which chains to them.
    glfwSetMouseButtonCallback(window, [](GLFWwindow*, int, int, int) { input_seen = true; });
    glfwSetCursorPosCallback(window, [](GLFWwindow*, double, double) { input_seen = true; });
    glfwSetCursorEnterCallback(window, [](GLFWwindow*, int) { input_seen = true; });
    glfwSetScrollCallback(window, [](GLFWwindow*, double, double) { input_seen = true; });
    glfwSetKeyCallback(window, [](GLFWwindow*, int key, int, int action, int) {
        input_seen = true;
        if (action == GLFW_PRESS && key >= 0) {
            keys_pressed.push_back(key);
        }
    });
    glfwSetCharCallback(window, [](GLFWwindow*, unsigned int) { input_seen = true; });
    glfwSetWindowFocusCallback(window, [](GLFWwindow*, int) { input_seen = true; });
    glfwSetWindowSizeCallback(window, [](GLFWwindow*, int, int) { input_seen = true; });
    glfwSetWindowRefreshCallback(window, [](GLFWwindow*) { input_seen = true; });
}

// Releases the keys held for the last frame unless they are still down, then holds the
// ones pressed since.
void hold_quick_keys(GLFWwindow* window, std::vector<int>& held) {
    ImGuiIO& io = ImGui::GetIO();
    constexpr int key_count = static_cast<int>(sizeof(io.KeysDown) / sizeof(io.KeysDown[0]));
    for (int key : held) {
        if (key < key_count && glfwGetKey(window, key) != GLFW_PRESS) {
            io.KeysDown[key] = false;
        }
    }
    held.clear();
    for (int key : keys_pressed) {
        if (key < key_count) {
            io.KeysDown[key] = true;
            held.push_back(key);
        }
    }
    keys_pressed.clear();
}

// The window is laid out in points (a 96-dpi pixel). Windows and X11 hand out window sizes and
// the cursor in device pixels, so on a monitor of 144 dpi (Windows' 150 %) a point takes 1.5
// of them; on macOS and Wayland the framebuffer scale already covers the difference.
float points_to_pixels(GLFWwindow* window) {
    float content_x = 1;
    float content_y = 1;
    glfwGetWindowContentScale(window, &content_x, &content_y);
    int width = 0;
    int height = 0;
    int pixels_x = 0;
    int pixels_y = 0;
    glfwGetWindowSize(window, &width, &height);
    glfwGetFramebufferSize(window, &pixels_x, &pixels_y);
    float framebuffer = width > 0 && pixels_x > 0 ? static_cast<float>(pixels_x) / width : 1;
    return std::clamp(content_x / framebuffer, 1.0f, 4.0f);
}

// The toolkit's frame in points: the display and the cursor shrink, the framebuffer scale
// grows by the same factor, so the renderer draws every point as `scale` device pixels.
void measure_in_points(ImGuiIO& io, float scale) {
    if (scale == 1) {
        return;
    }
    io.DisplaySize = ImVec2(io.DisplaySize.x / scale, io.DisplaySize.y / scale);
    io.DisplayFramebufferScale =
        ImVec2(io.DisplayFramebufferScale.x * scale, io.DisplayFramebufferScale.y * scale);
    if (ImGui::IsMousePosValid(&io.MousePos)) {
        io.MousePos = ImVec2(io.MousePos.x / scale, io.MousePos.y / scale);
    }
}

void limit_size(GLFWwindow* window, float scale) {
    glfwSetWindowSizeLimits(window, static_cast<int>(std::lround(820 * scale)),
                            static_cast<int>(std::lround(560 * scale)), GLFW_DONT_CARE,
                            GLFW_DONT_CARE);
}

// The time between two frames of the display the window opens on. While the spinner
// turns, frames come no faster: a buffer swap that does not wait for the display (Xvfb, or a
// driver with vertical sync turned off) would otherwise let the loop draw as fast as the
// processor allows.
double display_frame_time() {
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor != nullptr ? glfwGetVideoMode(monitor) : nullptr;
    int rate = mode != nullptr && mode->refreshRate > 0 ? mode->refreshRate : 60;
    return 1.0 / std::clamp(rate, 30, 240);
}

// Clears the framebuffer to the two panels' colours, the side panel's on the left: the panels
// draw no background of their own over them, which spares a renderer without a graphics
// processor (Mesa's, under Xvfb) most of each frame's work.
void clear_to_panels(int width, int height, float scale) {
    auto clear = [](ImU32 colour) {
        ImVec4 c = ImGui::ColorConvertU32ToFloat4(colour);
        glClearColor(c.x, c.y, c.z, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    };
    clear(colour::panel);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, std::min(width, static_cast<int>(std::lround(sidebar_width * scale))), height);
    clear(colour::sidebar);
    glDisable(GL_SCISSOR_TEST);
}

std::unexpected<std::string> cannot_open(std::string_view why) {
    return std::unexpected(fmt::format("cannot open the Quorvale window: {}", why));
}

}  // namespace

std::expected<void, std::string> run_gui(std::shared_ptr<const WindowServices> services,
                                         const WindowTestHooks& hooks) {
    glfwSetErrorCallback(remember_glfw_error);
    if (!glfwInit()) {
        return cannot_open(last_glfw_error);
    }
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    // 980 by 640 points: larger in device pixels on a monitor set to more than 96 dpi.
    glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
    GLFWwindow* window = glfwCreateWindow(980, 640, "Quorvale", nullptr, nullptr);
    if (window == nullptr) {
        std::string why = last_glfw_error;
        glfwTerminate();
        return cannot_open(why);
    }
    float scale = points_to_pixels(window);
    limit_size(window, scale);
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // The program saves nothing.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    // The glyphs are drawn for the monitor the window opens on.
    load_fonts(*io.Fonts, scale);
    apply_style();
    install_input_notes(window);
    if (!ImGui_ImplGlfw_InitForOpenGL(window, true) || !ImGui_ImplOpenGL3_Init("#version 130")) {
        ImGui::DestroyContext();
        glfwDestroyWindow(window);
        glfwTerminate();
        return cannot_open("no OpenGL 3 renderer");
    }

    auto context = std::make_shared<GlfwContext>();
    {
        LauncherApp app(context, std::move(services));
        // Input is followed by three frames: a click is seen as a press in one frame and a
        // release in the next, and what the release changed is drawn in the third. A
        // worker's repaint request wakes the loop for the same three. While the spinner
        // shows, frames follow one another at the display's rate.
        constexpr int frames_per_wake = 3;
        int settle_frames = frames_per_wake;
        const double frame_time = display_frame_time();
        double next_frame = 0;
        std::vector<int> held_keys;
        layout::enable(!hooks.layout_report.empty());
        std::string last_report;
        while (!glfwWindowShouldClose(window)) {
            if (!app.busy && settle_frames == 0) {
                glfwWaitEvents();
                settle_frames = frames_per_wake;
            }
            // No frame before its time; events that come meanwhile are handled for it.
            for (double left = next_frame - glfwGetTime(); left > 0;
                 left = next_frame - glfwGetTime()) {
                glfwWaitEventsTimeout(left);
            }
            glfwPollEvents();
            next_frame = glfwGetTime() + frame_time;
            if (input_seen) {
                input_seen = false;
                settle_frames = frames_per_wake;
            }
            hold_quick_keys(window, held_keys);
            if (settle_frames > 0) {
                --settle_frames;
            }
            ImGui_ImplOpenGL3_NewFrame();
            ImGui_ImplGlfw_NewFrame();
            // Moved to a monitor of another density, the window keeps its size in points.
            if (float now = points_to_pixels(window); now != scale) {
                scale = now;
                limit_size(window, scale);
            }
            measure_in_points(io, scale);
            ImGui::NewFrame();
            layout::start_frame();
            app.update();
            ImGui::Render();
            if (layout::enabled()) {
                std::string report = layout::report(io.DisplaySize, scale);
                if (report != last_report) {
                    layout::write_report(hooks.layout_report, report);
                    last_report = std::move(report);
                }
            }
            int width = 0;
            int height = 0;
            glfwGetFramebufferSize(window, &width, &height);
            glViewport(0, 0, width, height);
            clear_to_panels(width, height, scale);
            ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
            glfwSwapBuffers(window);
        }
        // The textures go with the state, while the renderer still exists.
    }
    context->close();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(window);
    glfwTerminate();
    return {};
}

}  // namespace quorvale::gui
