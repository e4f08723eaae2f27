#pragma once
// The Mojang installer's errors: a base error, or a failure of its own fixes.

#include <string>
#include <variant>

#include "base/error.hpp"

namespace windlass::moj {

class MojangError final : public base::ErrorChain, public base::detail::VariantAccess<MojangError> {
  public:
    struct Base {
        base::BaseError error;
    };
    struct LwjglFixNotFound {
        std::string version;
    };

    using Value = std::variant<Base, LwjglFixNotFound>;

    template <base::detail::AlternativeOf<Value> V>
    MojangError(V&& v) : value(std::forward<V>(v)) {}
    // Any base error reaches the caller wrapped.
    MojangError(base::BaseError error) : value(Base{std::move(error)}) {}
    // Out of line, as BaseError's.
    MojangError(MojangError&& other) noexcept;
    MojangError& operator=(MojangError&& other) noexcept;
    ~MojangError() override;

    std::string display() const override;
    std::string debug() const override;
    // Base: the base error; LwjglFixNotFound ends the chain.
    const base::ErrorChain* source() const override;

    // The wrapped base error, if any.
    const base::BaseError* base() const;

    Value value;
};

}  // namespace windlass::moj
