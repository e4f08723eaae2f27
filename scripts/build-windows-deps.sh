#!/usr/bin/env bash
# Builds the third-party libraries of the Windows build (MinGW-w64, x86-64, POSIX threads,
# static) from Debian 12's own source packages into a prefix under the build folder.
#
#   scripts/build-windows-deps.sh            # prefix: build-mingw/deps
#   BUILD_JOBS=4 scripts/build-windows-deps.sh
#
# The sources come through `apt-get source` with a private apt configuration (its own
# deb-src list, state and cache under build-mingw/deps-work/apt; the system's keyring read
# only), so they are the signed ones of the Debian archive. zlib is Debian's
# libz-mingw-w64-dev; GoogleTest is built from /usr/src/googletest (package googletest).
# Each library is built once: a stamp in <prefix>/stamps holds the source version it was
# built from and the recipe revision, and a later run skips it while both match.
# The folders of this machine are compiled in under fixed names (see set_prefix_maps), so that
# the libraries are the same bytes wherever they are built.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Absolute, as the compiler sees them (the folder maps below match them as written).
build="$(realpath -ms -- "${BUILD_DIR_WINDOWS:-$root/build-mingw}")"
prefix="$(realpath -ms -- "${WINDOWS_DEPS_PREFIX:-$build/deps}")"
work="$build/deps-work"
jobs="${BUILD_JOBS:-$(nproc)}"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
host=x86_64-w64-mingw32
sysroot=/usr/$host
# Raised when a recipe below changes in a way that needs every library rebuilt.
recipe=2

log() { echo "windows-deps: $*" >&2; }
fail() {
    log "$*"
    exit 1
}
command -v $host-g++-posix >/dev/null ||
    fail "no MinGW-w64 compiler (apt-get install g++-mingw-w64-x86-64-posix)"
command -v dpkg-source >/dev/null || fail "no dpkg-source (apt-get install dpkg-dev)"
[ -f $sysroot/lib/libz.a ] || fail "no MinGW-w64 zlib (apt-get install libz-mingw-w64-dev)"
# The folders go into compiler flags, which split at blanks, and into -ffile-prefix-map,
# which ends its old folder at the first "=".
for folder in "$root" "$build" "$prefix"; do
    case "$folder" in
    *[[:space:]=]*) fail "the folder '$folder' has a blank or a '=' in its name; build elsewhere" ;;
    esac
done
mkdir -p "$prefix/stamps" "$work/src" "$work/build"

# --- The private apt configuration -----------------------------------------------------

# The Debian archive and its security archive as the system's own sources name them
# (one-line and deb822 forms); deb.debian.org where they name none.
system_mirror() {
    local want="$1" files=()
    [ -f /etc/apt/sources.list ] && files+=(/etc/apt/sources.list)
    for f in /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] && files+=("$f")
    done
    [ ${#files[@]} -gt 0 ] || return 0
    awk -v want="$want" '
        function has_suite(list,   n, i, parts) {
            n = split(list, parts, /[ \t]+/)
            for (i = 1; i <= n; i++) if (parts[i] == want) return 1
            return 0
        }
        function flush() {
            if (!found && types ~ /(^|[ \t])deb([ \t]|$)/ && has_suite(suites) && uri != "") {
                print uri; found = 1; exit
            }
            types = ""; suites = ""; uri = ""
        }
        FNR == 1 { flush() }
        /^[ \t]*$/ { flush(); next }
        /^[ \t]*#/ { next }
        /^Types:/ { sub(/^Types:[ \t]*/, ""); types = $0; next }
        /^URIs:/ { sub(/^URIs:[ \t]*/, ""); split($0, u, /[ \t]+/); uri = u[1]; next }
        /^Suites:/ { sub(/^Suites:[ \t]*/, ""); suites = $0; next }
        /^deb[ \t]/ {
            line = $0; sub(/^deb[ \t]+/, "", line); sub(/^\[[^]]*\][ \t]*/, "", line)
            split(line, w, /[ \t]+/)
            if (!found && w[2] == want) { print w[1]; found = 1; exit }
        }
        END { flush() }
    ' "${files[@]}"
}
mirror="${DEBIAN_MIRROR:-$(system_mirror bookworm)}"
mirror="${mirror:-http://deb.debian.org/debian}"
security="${DEBIAN_SECURITY_MIRROR:-$(system_mirror bookworm-security)}"
security="${security:-http://deb.debian.org/debian-security}"
keyring="${DEBIAN_KEYRING:-/usr/share/keyrings/debian-archive-keyring.gpg}"
[ -r "$keyring" ] || fail "no Debian archive keyring at $keyring"

apt_dir="$work/apt"
mkdir -p "$apt_dir/state/lists/partial" "$apt_dir/cache/archives/partial" \
    "$apt_dir/etc/apt.conf.d" "$apt_dir/etc/preferences.d" "$apt_dir/etc/sources.list.d" \
    "$apt_dir/etc/trusted.gpg.d"
touch "$apt_dir/state/status"
sources_new="$apt_dir/etc/sources.list.new"
{
    for suite in bookworm bookworm-updates; do
        echo "deb-src [signed-by=$keyring] $mirror $suite main"
    done
    echo "deb-src [signed-by=$keyring] $security bookworm-security main"
} >"$sources_new"
# Downloads run as the calling user: the private folders belong to it.
cat >"$apt_dir/apt.conf" <<EOF
Dir::State "$apt_dir/state";
Dir::State::status "$apt_dir/state/status";
Dir::Cache "$apt_dir/cache";
Dir::Etc "$apt_dir/etc";
Dir::Etc::SourceList "$apt_dir/etc/sources.list";
Dir::Etc::SourceParts "$apt_dir/etc/sources.list.d";
Dir::Etc::Parts "$apt_dir/etc/apt.conf.d";
Dir::Etc::PreferencesParts "$apt_dir/etc/preferences.d";
Dir::Etc::Trusted "$apt_dir/etc/trusted.gpg";
Dir::Etc::TrustedParts "$apt_dir/etc/trusted.gpg.d";
APT::Sandbox::User "$(id -un)";
Acquire::Languages "none";
EOF
export APT_CONFIG="$apt_dir/apt.conf"
lists_ready() { compgen -G "$apt_dir/state/lists/*Sources" >/dev/null; }
if ! cmp -s "$sources_new" "$apt_dir/etc/sources.list" || ! lists_ready; then
    mv "$sources_new" "$apt_dir/etc/sources.list"
    log "reading the source lists of $mirror and $security"
    apt-get -q update >"$work/apt-update.log" 2>&1 || fail "apt-get update failed; see $work/apt-update.log"
else
    rm -f "$sources_new"
fi

# The version apt would fetch for a source package, from its local lists.
candidate_version() {
    apt-get source -qq --print-uris "$1" 2>/dev/null |
        sed -n "s/.* $1_\(.*\)\.dsc .*/\1/p" | head -n 1
}

# Unpacks a source package (Debian's patches applied) into $work/src and prints its folder.
# Where the mirror lacks the candidate (a security upload not mirrored), takes bookworm's.
fetch_source() {
    local package="$1" dest="$work/src/$package"
    rm -rf "$dest"
    mkdir -p "$dest"
    if ! (cd "$dest" && apt-get source -q "$package" >"$dest.log" 2>&1); then
        log "$package: the candidate is not on the mirror; taking bookworm's"
        rm -rf "$dest"
        mkdir -p "$dest"
        (cd "$dest" && apt-get source -q "$package/bookworm" >>"$dest.log" 2>&1) ||
            fail "apt-get source $package failed; see $dest.log"
    fi
    local dsc
    dsc="$(ls "$dest"/*.dsc)"
    basename "$dsc" .dsc | sed "s/^${package}_//" >"$dest/.version"
    find "$dest" -mindepth 1 -maxdepth 1 -type d
}

# --- Building ----------------------------------------------------------------------------

# Raised when one library's recipe changes, so that only that library is rebuilt.
declare -A library_revision=([imgui]=2)
stamp_of() { echo "$prefix/stamps/$1"; }
recipe_of() {
    local revision="${library_revision[$1]:-}"
    echo "$recipe${revision:+.$revision}"
}
# True when the stamp says this library is built from the wanted version with this recipe.
is_built() {
    local stamp
    stamp="$(stamp_of "$1")"
    [ -f "$stamp" ] && grep -qxF "wanted $2" "$stamp" &&
        grep -qxF "recipe $(recipe_of "$1")" "$stamp"
}
write_stamp() {
    printf 'source %s\nversion %s\nwanted %s\nrecipe %s\n' "$1" "$3" "$2" "$(recipe_of "$1")" \
        >"$(stamp_of "$1")"
}

# The compiler writes the names of the files it compiles into the objects (__FILE__ in
# assertions and logging, as RE2's and curl's, and debug information). Each folder of this
# machine that they lie in is written under a fixed name instead: this repository, the
# build folder, the prefix, the library's build folder (<name>-build) and its unpacked
# source (the package's own folder name, as re2-20220601+dfsg). GCC takes the last map
# that matches, so the wider folders come first. Sets prefix_maps for the build_ functions.
prefix_maps=""
set_prefix_maps() {
    local name="$1" source="$2"
    prefix_maps="-ffile-prefix-map=$root/=quorvale/ -ffile-prefix-map=$build/=windows-build/"
    prefix_maps+=" -ffile-prefix-map=$prefix/=windows-deps/"
    prefix_maps+=" -ffile-prefix-map=$work/build/$name/=$name-build/"
    prefix_maps+=" -ffile-prefix-map=$source/=$(basename "$source")/"
}

cmake_build() {
    local name="$1" source="$2"
    shift 2
    local dir="$work/build/$name"
    rm -rf "$dir"
    cmake -S "$source" -B "$dir" -G Ninja --no-warn-unused-cli \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DWINDLASS_WINDOWS_DEPS="$prefix" \
        -DCMAKE_C_FLAGS="$prefix_maps" -DCMAKE_CXX_FLAGS="$prefix_maps" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DCMAKE_INSTALL_LIBDIR=lib -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF "$@" \
        >"$dir.log" 2>&1 || fail "$name: configure failed; see $dir.log"
    cmake --build "$dir" --parallel "$jobs" >>"$dir.log" 2>&1 ||
        fail "$name: build failed; see $dir.log"
    cmake --install "$dir" >>"$dir.log" 2>&1 || fail "$name: install failed; see $dir.log"
}

# pkg-config files describe static libraries here: what a shared library hides
# (Libs.private, Requires.private) is needed by every program linking it, and the headers
# must not declare the functions as imported from a DLL.
make_pc_static() {
    local pc="$prefix/lib/pkgconfig/$1.pc" define="${2:-}"
    [ -f "$pc" ] || fail "no $pc"
    awk -v define="$define" '
        /^Libs:/ { libs = $0; next }
        /^Libs\.private:/ { sub(/^Libs\.private:[ \t]*/, ""); private_libs = $0; next }
        /^Requires:/ { req = $0; next }
        /^Requires\.private:/ { sub(/^Requires\.private:[ \t]*/, ""); private_req = $0; next }
        /^Cflags:/ { if (define != "" && index($0, define) == 0) $0 = $0 " " define }
        { print }
        END {
            if (libs == "") libs = "Libs:"
            # Only what Libs does not name already (the curl file repeats its list there).
            n = split(libs, have, /[ \t]+/)
            for (i = 1; i <= n; i++) seen[have[i]] = 1
            n = split(private_libs, extra, /[ \t]+/)
            for (i = 1; i <= n; i++) {
                if (extra[i] != "" && !(extra[i] in seen)) { libs = libs " " extra[i]; seen[extra[i]] = 1 }
            }
            print libs
            if (req != "" || private_req != "") {
                if (req == "") req = "Requires:"
                else if (private_req != "") req = req ","
                print req (private_req != "" ? " " private_req : "")
            }
        }
    ' "$pc" >"$pc.new"
    mv "$pc.new" "$pc"
}

build_zstd() {
    cmake_build zstd "$1/build/cmake" -DZSTD_BUILD_SHARED=OFF -DZSTD_BUILD_STATIC=ON \
        -DZSTD_BUILD_PROGRAMS=OFF -DZSTD_BUILD_TESTS=OFF -DZSTD_MULTITHREAD_SUPPORT=ON
    make_pc_static libzstd
}

build_libzip() {
    cmake_build libzip "$1" -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF \
        -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=ON \
        -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=ON -DBUILD_TOOLS=OFF \
        -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
    make_pc_static libzip -DZIP_STATIC
    # Its CMake package too: the headers declare DLL imports unless ZIP_STATIC is defined,
    # and this release's package forgets to look for zlib, which its target names.
    local config="$prefix/lib/cmake/libzip/libzip-config.cmake"
    [ -f "$config" ] || fail "libzip: no $config"
    sed -i 's|^include("${CMAKE_CURRENT_LIST_DIR}/libzip-targets.cmake")$|include(CMakeFindDependencyMacro)\nfind_dependency(ZLIB)\n&|' \
        "$config"
    cat >>"$config" <<'EOF'
if(TARGET libzip::zip)
    set_property(TARGET libzip::zip APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS ZIP_STATIC)
endif()
EOF
}

build_curl() {
    local source="$1" dir="$work/build/curl"
    rm -rf "$dir"
    mkdir -p "$dir"
    # Schannel: the system's TLS and its certificate store, so no OpenSSL and no CA file.
    (cd "$dir" && "$source/configure" --host=$host --prefix="$prefix" \
        --with-schannel --disable-shared --enable-static \
        --with-zlib="$sysroot" --without-zstd --without-brotli --without-libpsl \
        --without-libidn2 --without-nghttp2 --without-libssh2 --without-librtmp \
        --without-ngtcp2 --without-nghttp3 --disable-ldap --disable-ldaps \
        --disable-manual --disable-docs --enable-ipv6 --enable-threaded-resolver \
        CC=$host-gcc-posix AR=$host-ar RANLIB=$host-ranlib \
        CFLAGS="-O2 $prefix_maps" CPPFLAGS="-I$sysroot/include" LDFLAGS="-L$sysroot/lib") \
        >"$dir.log" 2>&1 || fail "curl: configure failed; see $dir.log and $dir/config.log"
    # The library, its headers and its pkg-config file; the curl program is not needed.
    {
        make -C "$dir/lib" -j"$jobs" &&
            make -C "$dir/lib" install &&
            make -C "$dir/include" install &&
            make -C "$dir" install-pkgconfigDATA
    } >>"$dir.log" 2>&1 || fail "curl: build failed; see $dir.log"
    make_pc_static libcurl -DCURL_STATICLIB
    # CMake's FindCURL asks for a package configuration first: this one names the static
    # library with what it needs (its define, zlib, the Windows libraries).
    mkdir -p "$prefix/lib/cmake/CURL"
    cat >"$prefix/lib/cmake/CURL/CURLConfig.cmake" <<'EOF'
# Written by scripts/build-windows-deps.sh for the static libcurl with Schannel.
get_filename_component(_curl_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
if(NOT TARGET CURL::libcurl)
    add_library(CURL::libcurl STATIC IMPORTED)
    set_target_properties(CURL::libcurl PROPERTIES
        IMPORTED_LOCATION "${_curl_prefix}/lib/libcurl.a"
        INTERFACE_INCLUDE_DIRECTORIES "${_curl_prefix}/include"
        INTERFACE_COMPILE_DEFINITIONS CURL_STATICLIB
        INTERFACE_LINK_LIBRARIES
            "/usr/x86_64-w64-mingw32/lib/libz.a;bcrypt;advapi32;crypt32;secur32;ws2_32")
endif()
set(CURL_INCLUDE_DIRS "${_curl_prefix}/include")
set(CURL_LIBRARIES CURL::libcurl)
unset(_curl_prefix)
EOF
    cat >"$prefix/lib/cmake/CURL/CURLConfigVersion.cmake" <<EOF
set(PACKAGE_VERSION "$(sed -n 's/^Version: *//p' "$prefix/lib/pkgconfig/libcurl.pc")")
if(PACKAGE_FIND_VERSION VERSION_GREATER PACKAGE_VERSION)
    set(PACKAGE_VERSION_COMPATIBLE FALSE)
else()
    set(PACKAGE_VERSION_COMPATIBLE TRUE)
    if(PACKAGE_FIND_VERSION STREQUAL PACKAGE_VERSION)
        set(PACKAGE_VERSION_EXACT TRUE)
    endif()
endif()
EOF
}

build_re2() {
    # Debian's source leaves out the generated tables; its build makes them again from
    # unicode-data, as here.
    local source="$1" table
    [ -d /usr/share/unicode ] || fail "re2: no Unicode tables (apt-get install unicode-data)"
    [ -f "$source/re2/perl_groups.cc" ] ||
        perl "$source/re2/make_perl_groups.pl" >"$source/re2/perl_groups.cc"
    for table in casefold groups; do
        [ -f "$source/re2/unicode_$table.cc" ] ||
            python3 "$source/re2/make_unicode_$table.py" >"$source/re2/unicode_$table.cc"
    done
    cmake_build re2 "$source" -DRE2_BUILD_TESTING=OFF
    # This release installs no pkg-config file from CMake; the project finds RE2 by one.
    local version
    version="$(sed 's/+.*//; s/-.*//' "$work/src/re2/.version")"
    cat >"$prefix/lib/pkgconfig/re2.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: re2
Description: RE2 is a fast, safe, thread-friendly regular expression engine.
Version: $version
Cflags: -I\${includedir}
Libs: -L\${libdir} -lre2 -pthread
EOF
}

build_fmt() {
    cmake_build fmt "$1" -DFMT_DOC=OFF -DFMT_TEST=OFF -DFMT_INSTALL=ON
}

build_expat() {
    local source="$1"
    [ -f "$source/expat/CMakeLists.txt" ] && source="$source/expat"
    # Debian's security fixes test `XML_DTD == 1`, as its autotools build defines it; the
    # CMake build's header defines it empty.
    sed -i 's/^#cmakedefine XML_DTD$/#cmakedefine XML_DTD 1/; s/^#cmakedefine XML_NS$/#cmakedefine XML_NS 1/' \
        "$source/expat_config.h.cmake"
    cmake_build expat "$source" -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF \
        -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF \
        -DEXPAT_BUILD_FUZZERS=OFF -DEXPAT_BUILD_PKGCONFIG=ON
    make_pc_static expat -DXML_STATIC
}

# libspng is one C file; its CMake file cannot build the static library alone, and Debian
# builds it with Meson (the optimisations off, as here).
build_libspng() {
    local source="$1" dir="$work/build/libspng" version maps
    read -ra maps <<<"$prefix_maps"
    rm -rf "$dir"
    mkdir -p "$dir" "$prefix/include" "$prefix/lib/pkgconfig"
    {
        $host-gcc-posix -std=c99 -O2 "${maps[@]}" -DSPNG_STATIC -DSPNG_DISABLE_OPT=1 \
            -I"$sysroot/include" -c "$source/spng/spng.c" -o "$dir/spng.o" &&
            $host-ar rcs "$dir/libspng.a" "$dir/spng.o"
    } >"$dir.log" 2>&1 || fail "libspng: build failed; see $dir.log"
    cp "$dir/libspng.a" "$prefix/lib/"
    cp "$source/spng/spng.h" "$prefix/include/"
    version="$(sed 's/+.*//; s/-.*//' "$work/src/libspng/.version")"
    cat >"$prefix/lib/pkgconfig/spng.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: spng
Description: PNG decoding and encoding library
Version: $version
Requires: zlib
Cflags: -I\${includedir} -DSPNG_STATIC
Libs: -L\${libdir} -lspng
EOF
}

build_glfw() {
    cmake_build glfw "$1" -DGLFW_BUILD_EXAMPLES=OFF -DGLFW_BUILD_TESTS=OFF \
        -DGLFW_BUILD_DOCS=OFF -DGLFW_INSTALL=ON
    make_pc_static glfw3
}

# Debian builds Dear ImGui with a Makefile of its own; here the same sources (the core and
# the GLFW and OpenGL 3 backends the window uses, and the std::string helpers) go into one static library laid out like
# Debian's libimgui-dev: include/imgui with backends/, pkg-config name imgui.
build_imgui() {
    local source="$1"
    for file in backends/imgui_impl_glfw.cpp backends/imgui_impl_opengl3.cpp \
        misc/cpp/imgui_stdlib.cpp; do
        [ -f "$source/$file" ] || fail "imgui: the source package has no $file"
    done
    cmake_build imgui "$root/cmake/deps/imgui" -DIMGUI_SOURCE_DIR="$source" \
        -DIMGUI_VERSION="$(sed 's/+.*//; s/-.*//' "$work/src/imgui/.version")"
}

# Header-only: its CMake build installs the headers and the package configuration.
build_nlohmann_json() {
    cmake_build nlohmann_json "$1" -DJSON_BuildTests=OFF -DJSON_Install=ON \
        -DJSON_MultipleHeaders=ON
}

build_cli11() {
    cmake_build cli11 "$1" -DCLI11_BUILD_TESTS=OFF -DCLI11_BUILD_EXAMPLES=OFF \
        -DCLI11_BUILD_DOCS=OFF -DCLI11_PRECOMPILED=OFF -DCLI11_SINGLE_FILE=OFF
}

# Each entry: the name in the prefix, then the Debian source package. In dependency order.
libraries=(
    "zstd libzstd"
    "libzip libzip"
    "curl curl"
    "re2 re2"
    "fmt fmtlib"
    "expat expat"
    "libspng libspng"
    "glfw glfw3"
    "imgui imgui"
    "cli11 cli11"
    "nlohmann_json nlohmann-json3"
)

started=$SECONDS
built=0
for entry in "${libraries[@]}"; do
    read -r name package <<<"$entry"
    wanted="$(candidate_version "$package")"
    [ -n "$wanted" ] || fail "no source package $package in the lists"
    if is_built "$name" "$wanted"; then
        continue
    fi
    one=$SECONDS
    source_dir="$(fetch_source "$package")"
    version="$(cat "$work/src/$package/.version")"
    log "$name: building $package $version"
    set_prefix_maps "$name" "$source_dir"
    "build_$name" "$source_dir"
    write_stamp "$name" "$wanted" "$version"
    log "$name: done in $((SECONDS - one)) s"
    built=$((built + 1))
done

# GoogleTest from Debian's googletest package (its sources in /usr/src/googletest).
gtest_version="$(dpkg-query -W -f '${Version}' googletest 2>/dev/null || true)"
[ -n "$gtest_version" ] || fail "no googletest package (apt-get install googletest)"
if ! is_built googletest "$gtest_version"; then
    one=$SECONDS
    log "googletest: building $gtest_version"
    set_prefix_maps googletest /usr/src/googletest
    cmake_build googletest /usr/src/googletest -DINSTALL_GTEST=ON -DBUILD_GMOCK=ON \
        -Dgtest_disable_pthreads=OFF
    write_stamp googletest "$gtest_version" "$gtest_version"
    log "googletest: done in $((SECONDS - one)) s"
    built=$((built + 1))
fi

if [ "$built" -gt 0 ]; then
    log "$built libraries built in $((SECONDS - started)) s into $prefix"
fi
