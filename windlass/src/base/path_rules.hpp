#pragma once
// Whether a path that a document gives stays below the folder it is joined to.
//
// Windows rules apply on every host, since the documents are written for Windows:
// "\\" and "/" both separate; a drive (any one character and ':', "C:" or "1:", with
// or without a separator), a share or device prefix ("\\srv\share", "\\?\", "\\.\"),
// a leading separator and any ".." component leave the folder. Plain names and "."
// stay; so does the empty path.

#include <string_view>

namespace windlass::base {

bool is_plain_relative_path(std::string_view path);

}  // namespace windlass::base
