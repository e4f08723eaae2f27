#pragma once
// The loader installer's errors: a Mojang (or, wrapped in it, a base) error, or a
// failure while resolving or running the loader's installer.

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>

#include "json/sha1_hex.hpp"
#include "maven/gav.hpp"
#include "moj/error.hpp"
#include "platform/process.hpp"

namespace windlass::forge {

class ForgeError final : public base::ErrorChain, public base::detail::VariantAccess<ForgeError> {
  public:
    struct Mojang {
        moj::MojangError error;
    };
    struct LatestVersionNotFound {
        std::string game_version;
        bool stable = false;
    };
    struct InstallerNotFound {
        std::string version;
    };
    struct InstallerProfileNotFound {};
    struct InstallerProfileIncoherent {};
    struct InstallerVersionMetadataNotFound {};
    struct InstallerFileNotFound {
        std::string entry;
    };
    struct InstallerProcessorNotFound {
        maven::Gav name;
    };
    struct InstallerProcessorMainClassNotFound {
        maven::Gav name;
    };
    struct InstallerProcessDependencyNotFound {
        maven::Gav name;
        maven::Gav dependency;
    };
    struct InstallerProcessorFailed {
        maven::Gav name;
        platform::CapturedRun output;  // exit status, standard output, standard error
    };
    struct InstallerProcessorCorrupted {
        maven::Gav name;
        std::filesystem::path file;
        json::Sha1Digest expected_sha1{};
    };
    // Still running at the time limit; it was ended.
    struct InstallerProcessorTimedOut {
        maven::Gav name;
        std::uint64_t limit_ms = 0;
        platform::CapturedRun output;  // what it wrote until then
    };

    using Value = std::variant<Mojang, LatestVersionNotFound, InstallerNotFound,
                               InstallerProfileNotFound, InstallerProfileIncoherent,
                               InstallerVersionMetadataNotFound, InstallerFileNotFound,
                               InstallerProcessorNotFound, InstallerProcessorMainClassNotFound,
                               InstallerProcessDependencyNotFound, InstallerProcessorFailed,
                               InstallerProcessorCorrupted, InstallerProcessorTimedOut>;

    template <base::detail::AlternativeOf<Value> V>
    ForgeError(V&& v) : value(std::forward<V>(v)) {}
    ForgeError(moj::MojangError error) : value(Mojang{std::move(error)}) {}
    // The base layer's failures, also those of this layer's own file and download
    // work, arrive wrapped twice.
    ForgeError(base::BaseError error) : ForgeError(moj::MojangError(std::move(error))) {}
    // Out of line, as BaseError's.
    ForgeError(ForgeError&& other) noexcept;
    ForgeError& operator=(ForgeError&& other) noexcept;
    ~ForgeError() override;

    std::string display() const override;
    std::string debug() const override;
    // Mojang: the Mojang error; every other variant ends the chain.
    const base::ErrorChain* source() const override;

    // The base error at the bottom of Mojang(Base(..)), if that is what this is.
    const base::BaseError* base() const;

    Value value;
};

}  // namespace windlass::forge
