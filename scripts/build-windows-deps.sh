#!/usr/bin/env bash
# Builds the libraries of the Windows x86-64 cross build into a prefix of their own:
# OpenSSL 3 and libcurl (static, from Debian's source packages), GoogleTest (from the Debian
# googletest package's sources), and a link to Debian's Boost headers (Boost.JSON is used
# header-only there). The host's apt state is left alone: the source index lives in a private
# apt directory under the prefix root.
#
# Usage: scripts/build-windows-deps.sh [deps-root]    (default: build/windows-deps)
# Prints the prefix as its last line; build/windows-deps/current points at it as well.
# A prefix is reused when its stamp file exists; set RQ7150_WINDOWS_DEPS_REBUILD=1 to rebuild.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
deps_root=$(mkdir -p "${1:-$source_dir/build/windows-deps}" && cd "${1:-$source_dir/build/windows-deps}" && pwd)

# The mirror that the system's own apt sources use for bookworm main: one this machine already
# reaches and trusts. RQ7150_DEBIAN_MIRROR overrides it.
system_mirror() {
  local file
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    awk 'BEGIN { RS = ""; FS = "\n" }
      { types = suites = components = uris = ""
        for (i = 1; i <= NF; i++) {
          if ($i ~ /^Types:/) types = $i
          if ($i ~ /^Suites:/) suites = $i
          if ($i ~ /^Components:/) components = $i
          if ($i ~ /^URIs:/) uris = $i
        }
        if (types ~ /[ \t]deb([ \t]|$)/ && suites ~ /[ \t]bookworm([ \t]|$)/ && components ~ /[ \t]main([ \t]|$)/) {
          sub(/^URIs:[ \t]*/, "", uris); split(uris, list, /[ \t]+/); print list[1]
        } }' "$file"
  done
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    awk '$1 == "deb" && / bookworm / && / main( |$)/ {
        for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; break } }' "$file"
  done
}
mirror=${RQ7150_DEBIAN_MIRROR:-$(system_mirror | head -n 1)}
jobs=$(nproc)
cross=x86_64-w64-mingw32
# The POSIX thread flavour throughout, so that every object agrees on one runtime.
cc=$cross-gcc-posix
cxx=$cross-g++-posix

log() { printf '[windows-deps] %s\n' "$*" >&2; }
[ -n "$mirror" ] || { log "no bookworm main entry in the apt sources: set RQ7150_DEBIAN_MIRROR"; exit 1; }

for tool in "$cc" "$cxx" $cross-ar $cross-ranlib $cross-windres dpkg-source make cmake; do
  command -v "$tool" >/dev/null || { log "missing $tool: run scripts/deps.sh windows"; exit 1; }
done
[ -d /usr/src/googletest ] || { log "missing /usr/src/googletest: run scripts/deps.sh linux"; exit 1; }
[ -f /usr/include/boost/json/src.hpp ] || { log "missing Boost.JSON headers: run scripts/deps.sh linux"; exit 1; }
[ -f /usr/$cross/include/zlib.h ] || { log "missing mingw zlib: run scripts/deps.sh windows"; exit 1; }

# --- A private source index for bookworm main -------------------------------------------------
apt_dir=$deps_root/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d"
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror bookworm main" \
  >"$apt_dir/sources.list"
apt_options=(
  -o "Dir::Etc::SourceList=$apt_dir/sources.list"
  -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache"
  -o "APT::Get::List-Cleanup=0"
  -o "APT::Sandbox::User=$(id -un)"
)
log "updating the private source index ($mirror bookworm main)"
apt-get "${apt_options[@]}" -qq update

source_version() {
  apt-cache "${apt_options[@]}" showsrc --only-source "$1" |
    awk '/^Version:/ { print $2 }' | sort -V | tail -n 1
}
openssl_version=$(source_version openssl)
curl_version=$(source_version curl)
[ -n "$openssl_version" ] && [ -n "$curl_version" ] || { log "openssl or curl not in the source index"; exit 1; }

# OpenSSL for a program that trusts nothing on the user's disk: it reads no configuration file
# (none is loaded unless asked for, and the updater never asks), and it cannot load a module or
# an engine from disk at all (no DSO support: providers and engines are only the built-in ones).
openssl_options=(no-shared no-tests no-autoload-config no-dso no-module no-engine)
# The directories compiled into libcrypto (reported by OpenSSL_version, and where a build that
# did read files would look). They are OpenSSL's own Windows defaults on a 64-bit system,
# %CommonProgramW6432%\SSL and %ProgramW6432%\OpenSSL: below "Program Files", which only
# administrators may change. The build machine's own paths would be read on the root of the
# current drive, where any user may create folders. Given to make, not to Configure, which takes
# only absolute paths of the build host.
openssl_directories=(
  "OPENSSLDIR=C:/Program Files/Common Files/SSL"
  "ENGINESDIR=C:/Program Files/OpenSSL/lib/engines-3"
  "MODULESDIR=C:/Program Files/OpenSSL/lib/ossl-modules"
)
# HTTP(S) only: the updater talks to one web service, and LDAP would pull in wldap32. libcurl
# initialises OpenSSL without its configuration file (Makefile.mk says so for -ssl as well; stated
# here so that it holds whatever the makefile does).
curl_cppflags="-DCURL_DISABLE_LDAP -DCURL_DISABLE_LDAPS -DCURL_DISABLE_OPENSSL_AUTO_LOAD_CONFIG"

# A prefix is named after the versions and the build options, so that a prefix built with other
# options is never reused.
options_key=$(printf '%s\n' "${openssl_options[@]}" "${openssl_directories[@]}" "$curl_cppflags" | sha256sum | cut -c 1-10)
prefix=$deps_root/openssl-$openssl_version-curl-$curl_version-$options_key
stamp=$prefix/.complete
if [ -f "$stamp" ] && [ -z "${RQ7150_WINDOWS_DEPS_REBUILD:-}" ]; then
  log "reusing $prefix"
  ln -sfn "$(basename "$prefix")" "$deps_root/current"
  echo "$prefix"
  exit 0
fi
rm -rf "$prefix"
mkdir -p "$prefix/include" "$prefix/lib"
work=$deps_root/work
rm -rf "$work"
mkdir -p "$work"

# --- Sources ----------------------------------------------------------------------------------
fetch_source() {  # package version -> unpacked directory
  local package=$1 version=$2
  (cd "$work" && apt-get "${apt_options[@]}" -qq source --download-only "$package=$version" >/dev/null)
  local dsc
  dsc=$(ls "$work/${package}_${version#*:}.dsc")
  (cd "$work" && dpkg-source --no-check -x "$dsc" "$package-src" >/dev/null)
  echo "$work/$package-src"
}
log "fetching openssl $openssl_version and curl $curl_version"
openssl_src=$(fetch_source openssl "$openssl_version")
curl_src=$(fetch_source curl "$curl_version")

# --- OpenSSL ----------------------------------------------------------------------------------
log "building OpenSSL (static)"
(
  cd "$openssl_src" &&
  # Configure adds the cross prefix to CC; "gcc-posix" makes it the POSIX flavour's compiler.
  CC=gcc-posix CXX=g++-posix ./Configure mingw64 "${openssl_options[@]}" \
    --cross-compile-prefix=$cross- --prefix="$prefix" --libdir=lib \
    >"$work/openssl-configure.log" 2>&1 &&
    make -j"$jobs" "${openssl_directories[@]}" build_libs >"$work/openssl-build.log" 2>&1 &&
    make "${openssl_directories[@]}" install_dev >"$work/openssl-install.log" 2>&1
) || { log "OpenSSL failed; see $work/openssl-*.log"; tail -n 30 "$work"/openssl-*.log >&2; exit 1; }

# --- libcurl ----------------------------------------------------------------------------------
log "building libcurl (static, OpenSSL, zlib)"
(
  cd "$curl_src/lib" && mkdir -p $cross &&
  # Passed through the environment: the makefile appends to these, and prefixes CC with
  # CROSSPREFIX, which a command-line assignment would override.
  CROSSPREFIX=$cross- CC=gcc-posix OPENSSL_PATH="$prefix" ZLIB_PATH=/usr/$cross \
    CPPFLAGS="$curl_cppflags" \
    make -f Makefile.mk -j"$jobs" CFG=-ssl-zlib-ipv6 libcurl.a >"$work/curl-build.log" 2>&1
) || { log "libcurl failed; see $work/curl-build.log"; tail -n 30 "$work/curl-build.log" >&2; exit 1; }
cp "$curl_src/lib/libcurl.a" "$prefix/lib/"
mkdir -p "$prefix/include/curl"
cp "$curl_src"/include/curl/*.h "$prefix/include/curl/"

# --- GoogleTest -------------------------------------------------------------------------------
log "building GoogleTest"
cmake -S /usr/src/googletest -B "$work/googletest-build" -G "Unix Makefiles" \
  -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64-x86_64.cmake" \
  -DRQ7150_WINDOWS_DEPS="$prefix" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
  -Dgtest_disable_pthreads=OFF >"$work/googletest.log" 2>&1 &&
  cmake --build "$work/googletest-build" -j"$jobs" >>"$work/googletest.log" 2>&1 &&
  cmake --install "$work/googletest-build" >>"$work/googletest.log" 2>&1 ||
  { log "GoogleTest failed; see $work/googletest.log"; tail -n 30 "$work/googletest.log" >&2; exit 1; }

# --- Boost headers ----------------------------------------------------------------------------
# Only the headers: Boost.JSON is compiled from its header-only source inside the project. A link
# to the boost directory alone keeps the host's other headers out of the Windows include path.
ln -sfn /usr/include/boost "$prefix/include/boost"

{
  echo "openssl $openssl_version ${openssl_options[*]}"
  echo "curl $curl_version"
  echo "googletest $(dpkg-query -W -f='${Version}' googletest 2>/dev/null || echo unknown)"
  echo "boost $(dpkg-query -W -f='${Version}' libboost1.81-dev 2>/dev/null || echo unknown)"
} >"$stamp"
rm -rf "$work"
ln -sfn "$(basename "$prefix")" "$deps_root/current"
log "done: $prefix"
echo "$prefix"
