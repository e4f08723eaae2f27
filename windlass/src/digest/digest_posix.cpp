/*
 * Implements Hasher over OpenSSL's EVP interface. Each Hasher owns one context, which the
 * constructor and finish leave initialized, so update can follow at once. A failing library call
 * aborts the process instead of reaching the caller. A moved-from Hasher has no state: it may only
 * be destroyed or assigned to.
 */
#include "digest/digest.hpp"

#include <openssl/evp.h>

#include <cstdlib>

namespace windlass::digest {
namespace {

const EVP_MD* method(Algorithm algorithm) {
    switch (algorithm) {
        case Algorithm::Sha1:
            return EVP_sha1();
        case Algorithm::Sha256:
            return EVP_sha256();
        case Algorithm::Sha512:
            return EVP_sha512();
        case Algorithm::Md5:
            return EVP_md5();
    }
    return nullptr;
}

// The crypto library fails here only when memory is exhausted: nothing to recover.
void require(int ok) {
    if (ok != 1) std::abort();
}

}  // namespace

template <Algorithm A>
struct Hasher<A>::State {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    ~State() { EVP_MD_CTX_free(context); }
};

template <Algorithm A>
Hasher<A>::Hasher() : state_(std::make_unique<State>()) {
    // The member initializer of State can't report a failed allocation, so the check comes here,
    // before reset uses the context.
    if (state_->context == nullptr) std::abort();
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
    require(EVP_DigestInit_ex(state_->context, method(A), nullptr));
}

template <Algorithm A>
void Hasher<A>::update(const void* data, std::size_t size) {
    // An empty view may carry a null pointer, so it is not passed on.
    if (size != 0) require(EVP_DigestUpdate(state_->context, data, size));
}

template <Algorithm A>
typename Hasher<A>::Digest Hasher<A>::finish() {
    Digest digest{};
    unsigned int length = 0;
    require(EVP_DigestFinal_ex(state_->context, digest.data(), &length));
    // A finalized context takes no more data until it is initialized again.
    reset();
    return digest;
}

// The members are defined only here, so other sources can link just the algorithms instantiated
// below.
template class Hasher<Algorithm::Sha1>;
template class Hasher<Algorithm::Sha256>;
template class Hasher<Algorithm::Sha512>;
template class Hasher<Algorithm::Md5>;

}  // namespace windlass::digest
