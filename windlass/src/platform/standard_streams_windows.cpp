/*
 * Flushes stdout and stderr, then switches both to binary mode, so newlines pass through
 * untranslated.
 */
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "platform/standard_streams.hpp"

namespace windlass::platform {

void use_binary_standard_streams() {
    std::fflush(stdout);
    std::fflush(stderr);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

}  // namespace windlass::platform
