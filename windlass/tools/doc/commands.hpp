#pragma once
// The subcommands of windlass-doc, a testing aid that exposes the core's
// readers and pure helpers on the command line. Each returns the exit status.

#include <string>
#include <vector>

namespace windlass::tools {

// Prints the display text, file_path with "/" and url_path; or "invalid" (1).
int run_gav(const std::string& text);
// Reads FILE as a document KIND: "ok" (0), or the error's text (1).
int run_read(const std::string& kind, const std::string& file);
// Reads a version document and prints it as the writer writes it (0), or the read error (1).
int run_write(const std::string& file);
// Prints the player name and UUID that an offline user of NAME gets.
int run_offline_user(const std::string& name);
// "ok" (0) when PATH stays below its root, else "refused" (1).
int run_relative(const std::string& path);
// Evaluates the rule list in FILE: "true"/"false" (0), or the read error (2).
int run_rules(const std::string& file, const std::string* os_version,
              const std::vector<std::string>& features);

}  // namespace windlass::tools
