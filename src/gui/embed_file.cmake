# Writes a C++ source holding the bytes of one file: cmake -DINPUT=... -DOUTPUT=... -DSYMBOL=...
# -P embed_file.cmake. The fonts travel inside the executable this way, on every system.
file(READ "${INPUT}" bytes HEX)
string(LENGTH "${bytes}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
# Line breaks every 32 bytes keep the generated file readable by tools.
string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}" "// Generated from ${INPUT}; do not edit.\n#include <cstddef>\n\nnamespace quorvale::gui::embedded {\n\nextern const unsigned char ${SYMBOL}[] = {\n${bytes}\n};\nextern const std::size_t ${SYMBOL}_size = ${size};\n\n}  // namespace quorvale::gui::embedded\n")
