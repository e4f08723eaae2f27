#pragma once
// The launch arguments and the logging configuration of a version document.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/library.hpp"
#include "json/download.hpp"

namespace windlass::base {

// One value or a list of them. The shape read is kept, so that a list of one
// value is written back as a list.
template <class T>
class SingleOrVec {
  public:
    SingleOrVec() = default;  // an empty list
    static SingleOrVec Single(T value) {
        return SingleOrVec(std::in_place_index<0>, std::move(value));
    }
    static SingleOrVec Vec(std::vector<T> values) {
        return SingleOrVec(std::in_place_index<1>, std::move(values));
    }

    bool is_single() const { return shape_.index() == 0; }
    // Null when the shape is the other one.
    const T* single() const { return std::get_if<0>(&shape_); }
    const std::vector<T>* vec() const { return std::get_if<1>(&shape_); }

    // The values in order, whatever the shape.
    std::span<const T> values() const {
        if (const T* one = single()) return {one, 1};
        return std::get<1>(shape_);
    }

    friend bool operator==(const SingleOrVec&, const SingleOrVec&) = default;

  private:
    template <std::size_t I, class V>
    SingleOrVec(std::in_place_index_t<I> index, V&& value)
        : shape_(index, std::forward<V>(value)) {}

    std::variant<T, std::vector<T>> shape_{std::in_place_index<1>};
};

struct VersionConditionalArgument {
    SingleOrVec<std::string> value;
    // Absent and empty differ, as for libraries.
    std::optional<std::vector<Rule>> rules;
    friend bool operator==(const VersionConditionalArgument&,
                           const VersionConditionalArgument&) = default;
};

// A plain text, or texts that count only where their rules allow.
class VersionArgument {
  public:
    VersionArgument() = default;  // the empty plain text
    static VersionArgument Plain(std::string text) {
        return VersionArgument(std::in_place_index<0>, std::move(text));
    }
    static VersionArgument Conditional(VersionConditionalArgument argument) {
        return VersionArgument(std::in_place_index<1>, std::move(argument));
    }

    bool is_plain() const { return shape_.index() == 0; }
    // Null when the shape is the other one.
    const std::string* plain() const { return std::get_if<0>(&shape_); }
    const VersionConditionalArgument* conditional() const { return std::get_if<1>(&shape_); }

    friend bool operator==(const VersionArgument&, const VersionArgument&) = default;

  private:
    template <std::size_t I, class V>
    VersionArgument(std::in_place_index_t<I> index, V&& value)
        : shape_(index, std::forward<V>(value)) {}

    std::variant<std::string, VersionConditionalArgument> shape_;
};

struct VersionArguments {
    std::vector<VersionArgument> game;
    std::vector<VersionArgument> jvm;
    friend bool operator==(const VersionArguments&, const VersionArguments&) = default;
};

// The only format there is; reading it keeps nothing but that it was valid.
enum class VersionLoggingType { Log4j2Xml };

struct VersionLoggingFile {
    std::string id;  // the file name to store it under
    json::Download download;
    friend bool operator==(const VersionLoggingFile&, const VersionLoggingFile&) = default;
};

struct VersionLogging {
    VersionLoggingType type = VersionLoggingType::Log4j2Xml;
    std::string argument;  // holds "${path}" where the file's local path goes
    VersionLoggingFile file;
    friend bool operator==(const VersionLogging&, const VersionLogging&) = default;
};

}  // namespace windlass::base
