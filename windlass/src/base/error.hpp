#pragma once
// The base installer's errors, and the chain through which every installer error
// names its cause.
//
// Each error has a one-line display text and, through source(), the error that
// caused it; a launcher prints "Caused by:" lines by walking source() to the end.
// Every error owns what it holds (no borrowed pointers), so it can be moved to
// another thread.

#include <concepts>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "download/entry.hpp"
#include "maven/gav.hpp"
#include "platform/path_text.hpp"

namespace windlass::base {

// One error of a chain.
class ErrorChain {
  public:
    virtual ~ErrorChain() = default;
    // The one-line text.
    virtual std::string display() const = 0;
    // The variant name and its fields.
    virtual std::string debug() const = 0;
    // The next error of the chain, owned by this one; null at the end.
    virtual const ErrorChain* source() const = 0;

  protected:
    ErrorChain() = default;
    ErrorChain(const ErrorChain&) = default;
    ErrorChain(ErrorChain&&) = default;
    ErrorChain& operator=(const ErrorChain&) = default;
    ErrorChain& operator=(ErrorChain&&) = default;
};

// The display texts of `error` and of each of its causes, outermost first.
std::vector<std::string> chain_texts(const ErrorChain& error);

// An I/O failure: the system's code, and a message of our own where the code alone
// would say too little (then the message is the whole text, as the code's kind is
// already what the caller tests).
struct IoError {
    std::error_code code;
    std::string message;  // empty: the code's own text

    std::string display() const;
    std::string debug() const;
};

namespace detail {

template <class E>
concept HasDisplay = requires(const E& e) {
    { e.display() } -> std::convertible_to<std::string>;
};
template <class E>
concept HasText = requires(const E& e) {
    { e.text() } -> std::convertible_to<std::string>;
};
template <class E>
concept HasDebug = requires(const E& e) {
    { e.debug() } -> std::convertible_to<std::string>;
};

std::string debug_quoted(std::string_view text);

template <class T, class Variant>
struct IsAlternative : std::false_type {};
template <class T, class... Ts>
struct IsAlternative<T, std::variant<Ts...>> : std::bool_constant<(std::is_same_v<T, Ts> || ...)> {
};
// True when T is one of the payloads of the variant.
template <class T, class Variant>
concept AlternativeOf = IsAlternative<std::remove_cvref_t<T>, Variant>::value;

// is<V>() and get_if<V>() over the `value` variant of the error types.
template <class Self>
struct VariantAccess {
    template <class V>
    bool is() const {
        return std::holds_alternative<V>(static_cast<const Self&>(*this).value);
    }
    template <class V>
    const V* get_if() const {
        return std::get_if<V>(&static_cast<const Self&>(*this).value);
    }
};

}  // namespace detail

class AnyError;

// What AnyError can hold: an owned value with a text of its own.
template <class E>
concept ErrorValue = std::move_constructible<E> && !std::is_reference_v<E> &&
                     !std::is_same_v<std::remove_cv_t<E>, AnyError> &&
                     (detail::HasDisplay<E> || detail::HasText<E> || fmt::is_formattable<E>::value);

// An owned error of any kind (file system, JSON, archive, HTTP client...) behind one
// interface. Its display and debug forms are the held error's own; when that is
// itself an ErrorChain, its causes continue the chain.
class AnyError final : public ErrorChain {
  public:
    template <ErrorValue E>
    explicit AnyError(E error) : inner_(std::make_unique<Holder<E>>(std::move(error))) {}
    // The system's error alone, as an IoError.
    explicit AnyError(std::error_code code) : AnyError(IoError{code, {}}) {}

    AnyError(AnyError&&) noexcept = default;
    AnyError& operator=(AnyError&&) noexcept = default;

    // A moved-from box shows nothing rather than failing.
    std::string display() const override { return inner_ ? inner_->display() : std::string(); }
    std::string debug() const override { return inner_ ? inner_->debug() : std::string(); }
    const ErrorChain* source() const override { return inner_ ? inner_->source() : nullptr; }

    // The held error when it is an E, for callers that need more than the text.
    template <class E>
    const E* get_if() const {
        if (auto* holder = dynamic_cast<const Holder<E>*>(inner_.get())) return &holder->value;
        return nullptr;
    }

  private:
    template <class E>
    struct Holder final : ErrorChain {
        explicit Holder(E v) : value(std::move(v)) {}

        std::string display() const override {
            if constexpr (detail::HasDisplay<E>) {
                return value.display();
            } else if constexpr (detail::HasText<E>) {
                return value.text();
            } else {
                return fmt::format("{}", value);
            }
        }
        std::string debug() const override {
            if constexpr (detail::HasDebug<E>) {
                return value.debug();
            } else {
                return detail::debug_quoted(display());
            }
        }
        const ErrorChain* source() const override {
            if constexpr (std::is_base_of_v<ErrorChain, E>) {
                return value.source();
            } else {
                return nullptr;
            }
        }

        E value;
    };

    std::unique_ptr<ErrorChain> inner_;
};

class BaseError final : public ErrorChain, public detail::VariantAccess<BaseError> {
  public:
    struct HierarchyLoop {
        std::string version;
    };
    struct VersionNotFound {
        std::string version;
    };
    struct AssetsNotFound {
        std::string id;
    };
    struct ClientNotFound {};
    struct LibraryNotFound {
        maven::Gav name;
    };
    struct JvmNotFound {
        std::uint32_t major_version = 0;
    };
    struct MainClassNotFound {};
    struct DownloadResourcesCancelled {};
    struct Download {
        download::BatchResult batch;
    };
    struct Internal {
        AnyError error;
        std::string origin;
    };

    using Value = std::variant<HierarchyLoop, VersionNotFound, AssetsNotFound, ClientNotFound,
                               LibraryNotFound, JvmNotFound, MainClassNotFound,
                               DownloadResourcesCancelled, Download, Internal>;

    template <detail::AlternativeOf<Value> V>
    BaseError(V&& v) : value(std::forward<V>(v)) {}
    // Out of line: inlined, g++ 12 warns of the inactive alternatives of the variant.
    BaseError(BaseError&& other) noexcept;
    BaseError& operator=(BaseError&& other) noexcept;
    ~BaseError() override;

    // Internal with any owned error.
    template <class E>
    static BaseError internal(E error, std::string origin) {
        return BaseError(Internal{AnyError(std::move(error)), std::move(origin)});
    }

    std::string display() const override;
    std::string debug() const override;
    // Internal: the wrapped error; every other variant ends the chain.
    const ErrorChain* source() const override;

    Value value;
};

}  // namespace windlass::base

// Every error of the chain formats as its display text.
template <class T>
struct fmt::formatter<T, char, std::enable_if_t<std::is_base_of_v<windlass::base::ErrorChain, T>>>
    : fmt::formatter<std::string_view> {
    template <class Context>
    auto format(const T& error, Context& ctx) const {
        return fmt::formatter<std::string_view>::format(error.display(), ctx);
    }
};

template <>
struct fmt::formatter<windlass::base::IoError> : fmt::formatter<std::string_view> {
    template <class Context>
    auto format(const windlass::base::IoError& error, Context& ctx) const {
        return fmt::formatter<std::string_view>::format(error.display(), ctx);
    }
};
