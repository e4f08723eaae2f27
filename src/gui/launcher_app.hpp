#pragma once
// The window's state, owned and touched by the GUI thread only, with the starters of the
// workers and the application of their messages.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "gui/gui_context.hpp"
#include "gui/services.hpp"
#include "gui/worker_message.hpp"

namespace quorvale::gui {

enum class Page : std::uint8_t { Home, SkinAndCape };

// Starts a thread that runs the work and is let go (platform::start_detached_thread).
using ThreadStarter =
    std::function<std::expected<void, std::error_code>(std::move_only_function<void()>)>;

class LauncherApp {
  public:
    // Reads the saved session once; with a saved player it starts the appearance load at
    // once. The style is the caller's (`apply_style`), since it needs the toolkit.
    LauncherApp(std::shared_ptr<GuiContext> context,
                std::shared_ptr<const WindowServices> services);
    // The same with the workers started by `start_thread`, for tests.
    LauncherApp(std::shared_ptr<GuiContext> context, std::shared_ptr<const WindowServices> services,
                ThreadStarter start_thread);

    // One frame: apply every message waiting, then draw both panels.
    void update();
    // Only the first half of a frame, for callers without a toolkit frame.
    void drain_messages();

    void start_appearance_load();
    void start_play(std::string progress_text);
    void start_repair();
    void start_upload_skin(std::filesystem::path file);
    void start_upload_cape(std::filesystem::path file);
    void start_delete_skin();
    void start_delete_cape();
    // Checks the sign-in form and starts the sign-in.
    void submit_login();
    // Runs on the GUI thread, inside the frame.
    void sign_out();

    void apply(WorkerMessage message);

    const WindowServices& services() const { return *services_; }

    // The state, in the order the window knows it.
    WorkerChannel::Sender sender;
    WorkerChannel::Receiver receiver;
    std::unique_ptr<Texture> skin_texture;
    std::unique_ptr<Texture> cape_texture;
    std::string name_input;
    std::string password_input;
    std::string progress;
    std::string skin_model = "classic";
    std::optional<std::string> player_name;
    std::optional<std::string> result_line;
    bool result_ok = false;
    // Under a failure's result line: the first of its detail lines (`shown_details`).
    std::vector<std::string> result_details;
    std::optional<Appearance> appearance;
    Page page = Page::Home;
    bool busy = false;

  private:
    LauncherApp(std::shared_ptr<GuiContext> context, std::shared_ptr<const WindowServices> services,
                ThreadStarter start_thread,
                std::pair<WorkerChannel::Sender, WorkerChannel::Receiver> channel);

    // Marks the window busy and runs `work` on a detached thread of its own; `work` gets
    // the services and gives the one message to post. A thread that cannot be started ends
    // the program with a report.
    template <class Work>
    void start_worker(std::string_view progress_text, bool keep_result_line, Work work);

    void apply_result(const Outcome<std::string>& result);
    void show_result(std::string line, bool ok, std::vector<std::string> details = {});

    std::shared_ptr<GuiContext> context_;
    std::shared_ptr<const WindowServices> services_;
    ThreadStarter start_thread_;
};

}  // namespace quorvale::gui
