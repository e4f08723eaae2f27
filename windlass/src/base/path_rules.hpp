#pragma once
// Whether a path or a name that a document (or a file anyone can write) gives stays below
// the folder it is joined to.
//
// Windows rules apply on every host, since the documents are written for Windows:
// "\\" and "/" both separate; a leading separator, a share or device prefix ("\\srv\share",
// "\\?\", "\\.\") and any ".." component leave the folder. A ':' anywhere (a drive, or an
// alternate data stream such as "x::$DATA"), a component that ends in a dot or a space
// (Windows strips those, so "a." names "a" and ".. " names ".."), and a reserved device
// name ("CON", "nul.txt", "COM1.log", any case, with or without an extension) are refused
// too. Plain names and "." stay; so does the empty path.

#include <string_view>

namespace windlass::base {

bool is_plain_relative_path(std::string_view path);

// One plain file or folder name: a plain relative path of exactly one component that is
// neither empty nor ".".
bool is_plain_name(std::string_view name);

}  // namespace windlass::base
