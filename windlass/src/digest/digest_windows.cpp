/*
 * Implements Hasher over CNG. The constructor opens a provider that stays open for the Hasher's
 * life, while the hash object made from it serves one message and is replaced by reset. A failing
 * call aborts the process. A moved-from Hasher has no state: it may only be destroyed or assigned
 * to.
 */
#include "digest/digest.hpp"

// Windows builds use the system's own cryptography (CNG), so that the portable part
// of the core needs no third-party library there.
#include <windows.h>
// (after windows.h, which it needs)
#include <bcrypt.h>

#include <cstdlib>

namespace windlass::digest {
namespace {

const wchar_t* algorithm_name(Algorithm algorithm) {
    switch (algorithm) {
        case Algorithm::Sha1:
            return BCRYPT_SHA1_ALGORITHM;
        case Algorithm::Sha256:
            return BCRYPT_SHA256_ALGORITHM;
        case Algorithm::Sha512:
            return BCRYPT_SHA512_ALGORITHM;
        case Algorithm::Md5:
            return BCRYPT_MD5_ALGORITHM;
    }
    return nullptr;
}

// CNG fails here only when the system is broken or memory is exhausted.
void require(NTSTATUS status) {
    if (!BCRYPT_SUCCESS(status)) std::abort();
}

}  // namespace

template <Algorithm A>
struct Hasher<A>::State {
    BCRYPT_ALG_HANDLE provider = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    // The hash goes before the provider it was created from.
    ~State() {
        if (hash) BCryptDestroyHash(hash);
        if (provider) BCryptCloseAlgorithmProvider(provider, 0);
    }
};

template <Algorithm A>
Hasher<A>::Hasher() : state_(std::make_unique<State>()) {
    require(BCryptOpenAlgorithmProvider(&state_->provider, algorithm_name(A), nullptr, 0));
    reset();
}

template <Algorithm A>
Hasher<A>::Hasher(Hasher&&) noexcept = default;
template <Algorithm A>
Hasher<A>& Hasher<A>::operator=(Hasher&&) noexcept = default;
template <Algorithm A>
Hasher<A>::~Hasher() = default;

template <Algorithm A>
void Hasher<A>::reset() {
    // A hash created without the reusable flag can't take data after BCryptFinishHash, so it is
    // replaced. On the constructor's call there is none yet.
    if (state_->hash) {
        BCryptDestroyHash(state_->hash);
        state_->hash = nullptr;
    }
    // The null buffer of size 0 leaves the hash object's memory to CNG.
    require(BCryptCreateHash(state_->provider, &state_->hash, nullptr, 0, nullptr, 0, 0));
}

template <Algorithm A>
void Hasher<A>::update(const void* data, std::size_t size) {
    // BCryptHashData takes a non-const pointer but only reads the input.
    auto* bytes = static_cast<PUCHAR>(const_cast<void*>(data));
    while (size > 0) {
        // ULONG has 32 bits, so a larger size must be split: 5 GiB go in as five chunks of 1 GiB.
        ULONG chunk = size > 0x40000000 ? 0x40000000 : static_cast<ULONG>(size);
        require(BCryptHashData(state_->hash, bytes, chunk, 0));
        bytes += chunk;
        size -= chunk;
    }
}

template <Algorithm A>
typename Hasher<A>::Digest Hasher<A>::finish() {
    Digest digest{};
    // CNG wants the output size to equal the algorithm's hash length exactly, which digest_size
    // provides.
    require(BCryptFinishHash(state_->hash, digest.data(), static_cast<ULONG>(digest.size()), 0));
    reset();
    return digest;
}

// An algorithm added to the enum needs a line here too, or its Hasher won't link.
template class Hasher<Algorithm::Sha1>;
template class Hasher<Algorithm::Sha256>;
template class Hasher<Algorithm::Sha512>;
template class Hasher<Algorithm::Md5>;

}  // namespace windlass::digest
