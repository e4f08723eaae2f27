#pragma once
// The installer's launch record made ready for one player: the session written into the
// game arguments, the heap sizes replaced, and the agent with the community server's
// addresses appended to the JVM arguments.

#include <expected>

#include "base/launch_record.hpp"
#include "main/config.hpp"
#include "main/error.hpp"
#include "main/session.hpp"

namespace quorvale {

// Fetches the agent when needed (ensure_agent). On an error the record may be partly
// edited and is to be discarded.
std::expected<void, Error> prepare_launch(const Config& config, windlass::base::LaunchSpec& spec,
                                          const Session& session);

}  // namespace quorvale
