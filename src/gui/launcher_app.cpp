/*
 * Runs the window's slow operations on worker threads and folds their outcomes back into its
 * state. The starters go through start_worker, which marks the window busy, runs the operation,
 * posts one WorkerMessage to the channel and asks for a repaint. The GUI thread later takes that
 * message in drain_messages, and apply turns it into result line, player name, appearance and
 * textures. Workers never write the state members, so these need no lock. Signing out is the
 * exception: it calls its service directly.
 */
#include "gui/launcher_app.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "gui/describe_error.hpp"
#include "gui/texts.hpp"
#include "gui/unicode.hpp"
#include "main/error.hpp"
#include "platform/detached_thread.hpp"
#include "platform/message_box.hpp"

namespace quorvale::gui {

LauncherApp::LauncherApp(std::shared_ptr<GuiContext> context,
                         std::shared_ptr<const WindowServices> services)
    : LauncherApp(std::move(context), std::move(services),
                  windlass::platform::start_detached_thread) {}

LauncherApp::LauncherApp(std::shared_ptr<GuiContext> context,
                         std::shared_ptr<const WindowServices> services, ThreadStarter start_thread)
    : LauncherApp(std::move(context), std::move(services), std::move(start_thread),
                  WorkerChannel::make()) {}

// Both ends must come from one make() call, so the pair arrives as a parameter and is split over
// the two members here.
LauncherApp::LauncherApp(std::shared_ptr<GuiContext> context,
                         std::shared_ptr<const WindowServices> services, ThreadStarter start_thread,
                         std::pair<WorkerChannel::Sender, WorkerChannel::Receiver> channel)
    : sender(std::move(channel.first)),
      receiver(std::move(channel.second)),
      context_(std::move(context)),
      services_(std::move(services)),
      start_thread_(std::move(start_thread)) {
    // No or a broken saved session: silently signed out.
    if (services_->saved_player_name) {
        player_name = services_->saved_player_name();
    }
    if (player_name) {
        name_input = *player_name;
        // The worker copies sender, context_ and services_ and is started through start_thread_,
        // so all of them must be set by now.
        start_appearance_load();
    }
}

void LauncherApp::drain_messages() {
    // An applied message may itself start a worker, as a successful login does; that worker's
    // message is taken in this loop if already posted, otherwise in a later call.
    while (auto message = receiver.try_receive()) {
        apply(std::move(*message));
    }
}

// Replaces all three together: a caller that passes no details clears those of an earlier failure,
// which would otherwise stand under the new line.
void LauncherApp::show_result(std::string line, bool ok, std::vector<std::string> details) {
    result_line = std::move(line);
    result_ok = ok;
    result_details = std::move(details);
}

void LauncherApp::apply_result(const Outcome<std::string>& result) {
    if (result) {
        show_result(*result, true);
    } else {
        show_result(describe_error(result.error().text), false,
                    shown_details(result.error().details));
    }
}

void LauncherApp::apply(WorkerMessage message) {
    // Cleared before the message is looked at, because a successful login starts the next worker
    // below, which sets both again; clearing afterwards would show an idle window while the
    // appearance loads.
    busy = false;
    progress.clear();
    if (auto* login = std::get_if<WorkerMessage::LoginFinished>(&message.kind)) {
        if (login->result) {
            player_name = *login->result;
            show_result(fmt::format(fmt::runtime(text::welcome), *login->result), true);
            // This load keeps the result line, so the welcome stays until the appearance message
            // replaces it.
            start_appearance_load();
        } else {
            apply_result(std::unexpected(login->result.error()));
        }
    } else if (auto* loaded = std::get_if<WorkerMessage::AppearanceLoaded>(&message.kind)) {
        // On failure the previous model, textures and appearance stay as they were; only the
        // result changes.
        if (loaded->result) {
            LoadedAppearance& value = *loaded->result;
            skin_model = value.appearance.model;
            // A replaced texture is released with its handle; a missing image clears it.
            skin_texture =
                value.skin ? context_->load_texture("player-skin", *value.skin) : nullptr;
            cape_texture =
                value.cape ? context_->load_texture("player-cape", *value.cape) : nullptr;
            appearance = std::move(value.appearance);
            show_result(std::string(text::appearance_synced), true);
        } else {
            apply_result(std::unexpected(loaded->result.error()));
        }
    } else if (auto* task = std::get_if<WorkerMessage::TaskFinished>(&message.kind)) {
        apply_result(task->result);
    }
}

namespace {

// The window cannot go on without its workers. Reported as the program reports its own
// failures (on standard error, or in a message box when it has none); then the process
// ends at once, with status 1, since other workers may still be running.
[[noreturn]] void end_without_worker(const std::error_code& error) {
    const std::string report =
        Error::with_cause("cannot start a worker thread of the window", Error::io(error)).report();
    if (windlass::platform::has_standard_error()) {
        std::fputs(report.c_str(), stderr);
        // _Exit runs no destructors and need not flush streams, so the report is pushed out first.
        std::fflush(stderr);
    } else {
        windlass::platform::show_error_message("Quorvale", report);
    }
    std::_Exit(1);
}

}  // namespace

// `keep_result_line` leaves the earlier result standing while the work runs; only the appearance
// load asks for it, so that a welcome is not wiped at once. `work` runs off the GUI thread and
// must not touch the window's members: it brings what it needs in its captures.
template <class Work>
void LauncherApp::start_worker(std::string_view progress_text, bool keep_result_line, Work work) {
    busy = true;
    progress = std::string(progress_text);
    if (!keep_result_line) {
        result_line.reset();
        result_details.clear();
    }
    // The worker owns copies of everything it touches; it shares only the channel and the
    // context. Nothing joins it.
    auto started = start_thread_([sender = sender, context = context_, services = services_,
                                  work = std::move(work)]() mutable {
        WorkerMessage message = work(*services);
        // A window that has gone drops the message.
        sender.send(std::move(message));
        // After the send, so that the frame this asks for finds the message waiting; the other way
        // round, it could be drawn too early and miss the result.
        context->request_repaint();
    });
    if (!started) {
        end_without_worker(started.error());
    }
}

namespace {

// A missing service reads as a failure, not as a crash.
constexpr std::string_view not_available = "this operation is not available in this build";

WorkerMessage appearance_message(Outcome<LoadedAppearance> result) {
    return WorkerMessage{WorkerMessage::AppearanceLoaded{std::move(result)}};
}

// A task carries no value, so success becomes the given text. A failure ignores `success`, which
// is why the callers without a service pass an empty one.
WorkerMessage task_message(const Outcome<void>& result, std::string_view success) {
    if (result) {
        return WorkerMessage{WorkerMessage::TaskFinished{std::string(success)}};
    }
    return WorkerMessage{WorkerMessage::TaskFinished{std::unexpected(result.error())}};
}

}  // namespace

void LauncherApp::start_appearance_load() {
    start_worker(text::progress_appearance, true, [](const WindowServices& services) {
        // Calling an empty std::function throws std::bad_function_call, so the service is tested
        // first and its absence reaches the window as an ordinary failure message.
        if (!services.reload_appearance) {
            return appearance_message(std::unexpected(std::string(not_available)));
        }
        return appearance_message(services.reload_appearance());
    });
}

void LauncherApp::start_play(std::string progress_text) {
    start_worker(progress_text, false, [](const WindowServices& services) {
        if (!services.start_game) {
            return task_message(std::unexpected(std::string(not_available)), {});
        }
        return task_message(services.start_game(), text::game_started);
    });
}

void LauncherApp::start_repair() {
    start_worker(text::progress_repair, false, [](const WindowServices& services) {
        if (!services.install_instance) {
            return task_message(std::unexpected(std::string(not_available)), {});
        }
        return task_message(services.install_instance(), text::instance_ready);
    });
}

void LauncherApp::start_upload_skin(std::filesystem::path file) {
    // The model is copied here, on the GUI thread: a choice changed during the upload does not
    // affect it, and the worker never reads skin_model itself.
    start_worker(text::progress_upload_skin, false,
                 [file = std::move(file), model = skin_model](const WindowServices& services) {
                     if (!services.upload_texture) {
                         return appearance_message(std::unexpected(std::string(not_available)));
                     }
                     return appearance_message(services.upload_texture(file, "skin", model));
                 });
}

void LauncherApp::start_upload_cape(std::filesystem::path file) {
    start_worker(text::progress_upload_cape, false,
                 [file = std::move(file)](const WindowServices& services) {
                     if (!services.upload_texture) {
                         return appearance_message(std::unexpected(std::string(not_available)));
                     }
                     return appearance_message(services.upload_texture(file, "cape", std::nullopt));
                 });
}

void LauncherApp::start_delete_skin() {
    start_worker(text::progress_delete_skin, false, [](const WindowServices& services) {
        if (!services.delete_texture) {
            return appearance_message(std::unexpected(std::string(not_available)));
        }
        return appearance_message(services.delete_texture("skin"));
    });
}

void LauncherApp::start_delete_cape() {
    start_worker(text::progress_delete_cape, false, [](const WindowServices& services) {
        if (!services.delete_texture) {
            return appearance_message(std::unexpected(std::string(not_available)));
        }
        return appearance_message(services.delete_texture("cape"));
    });
}

void LauncherApp::submit_login() {
    // Only the name is trimmed: " Anna " signs in as "Anna", and a name of spaces alone counts as
    // missing. The password is passed on as typed.
    std::string name(trim_unicode_space(name_input));
    // The password leaves the field on every submit, also a refused one.
    std::string password = std::exchange(password_input, std::string());
    if (name.empty() || password.empty()) {
        show_result(std::string(text::login_missing), false);
        return;
    }
    start_worker(
        text::progress_login, false,
        [name = std::move(name), password = std::move(password)](const WindowServices& services) {
            Outcome<std::string> result = std::unexpected(std::string(not_available));
            if (services.login) {
                auto signed_in = services.login(name, password);
                if (signed_in) {
                    // The service gives no name back, so the trimmed name from the form becomes
                    // the player name.
                    result = name;
                } else {
                    result = std::unexpected(signed_in.error());
                }
            }
            return WorkerMessage{WorkerMessage::LoginFinished{std::move(result)}};
        });
}

// Waits for the service on the calling thread, so no busy state or message is involved. The player
// name and appearance are cleared only once the logout has succeeded; after a failure the window
// still shows the player.
void LauncherApp::sign_out() {
    Outcome<void> result = std::unexpected(std::string(not_available));
    if (services_->logout) {
        result = services_->logout();
    }
    if (result) {
        player_name.reset();
        appearance.reset();
        show_result(std::string(text::signed_out), true);
    } else {
        // Shown as it stands, in English: this is no worker's failure.
        show_result(result.error().text, false);
    }
}

}  // namespace quorvale::gui
