#pragma once
// What a window worker posts when its operation has ended: the success value or the error
// chain's one-line form.

#include <string>
#include <variant>

#include "gui/services.hpp"
#include "gui/worker_channel.hpp"

namespace quorvale::gui {

struct WorkerMessage {
    // The trimmed account name that signed in.
    struct LoginFinished {
        Outcome<std::string> result;
    };
    struct AppearanceLoaded {
        Outcome<LoadedAppearance> result;
    };
    // A fixed success sentence.
    struct TaskFinished {
        Outcome<std::string> result;
    };

    std::variant<LoginFinished, AppearanceLoaded, TaskFinished> kind;
};

using WorkerChannel = Channel<WorkerMessage>;

}  // namespace quorvale::gui
