#include "platform/standard_streams.hpp"

namespace windlass::platform {

// The streams are bytes already.
void use_binary_standard_streams() {}

}  // namespace windlass::platform
