/*
 * Renders a MojangError as text and exposes its cause; display() and debug() test for Base first
 * and take LwjglFixNotFound as the only other alternative, so a third one would make std::get
 * throw there.
 */
#include "moj/error.hpp"

#include <fmt/format.h>

namespace windlass::moj {

MojangError::MojangError(MojangError&& other) noexcept = default;
MojangError& MojangError::operator=(MojangError&& other) noexcept = default;
MojangError::~MojangError() = default;

std::string MojangError::display() const {
    if (auto* base = std::get_if<Base>(&value)) return fmt::format("base: {}", base->error);
    return fmt::format("lwjgl fix not found: {}", std::get<LwjglFixNotFound>(value).version);
}

std::string MojangError::debug() const {
    if (auto* base = std::get_if<Base>(&value)) return fmt::format("Base({})", base->error.debug());
    return fmt::format("LwjglFixNotFound {{ version: {} }}",
                       base::detail::debug_quoted(std::get<LwjglFixNotFound>(value).version));
}

const base::ErrorChain* MojangError::source() const {
    return base();
}

// The pointer leads into this object, so it holds only while this error lives and keeps its value.
const base::BaseError* MojangError::base() const {
    if (auto* base = std::get_if<Base>(&value)) return &base->error;
    return nullptr;
}

}  // namespace windlass::moj
