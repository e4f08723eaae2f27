# cmake -DINPUT=<lock file> -DOUTPUT=<source> -P embed_mod_lock.cmake
# Writes a source that defines quorvale::embedded_mod_lock() over the file's exact bytes.
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
# A trailing NUL keeps the array non-empty for an empty file; it is not part of the text.
file(WRITE "${OUTPUT}.tmp"
    "// Generated from ${INPUT}; do not edit.\n"
    "#include \"main/mod_lock.hpp\"\n\n"
    "namespace quorvale {\nnamespace {\nconstexpr char kLock[] = {${bytes}'\\0'};\n}\n\n"
    "std::string_view embedded_mod_lock() { return {kLock, sizeof kLock - 1}; }\n\n"
    "}  // namespace quorvale\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
