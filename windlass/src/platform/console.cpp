/*
 * Gives ConsoleError its own std::error_code category, so console failures travel in the same type
 * as system errors.
 */
#include "platform/console.hpp"

namespace windlass::platform {

namespace {

class ConsoleCategory final : public std::error_category {
  public:
    const char* name() const noexcept override { return "console"; }
    std::string message(int value) const override {
        switch (static_cast<ConsoleError>(value)) {
            case ConsoleError::EndOfInput:
                return "the console input ended before the line was finished";
        }
        return "unknown console error";
    }
};

}  // namespace

const std::error_category& console_category() {
    // Error categories compare by address, so callers must all get this one object.
    static const ConsoleCategory category;
    return category;
}

std::error_code make_error_code(ConsoleError error) {
    return {static_cast<int>(error), console_category()};
}

}  // namespace windlass::platform
