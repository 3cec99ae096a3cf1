#!/usr/bin/env bash
# Builds the C and C++ libraries of the web build with Debian's emscripten, from Debian's own
# source packages, into a cache outside the clone. Prints the cache's prefix on its last line.
#
# The prefix is keyed by each package's Debian source version, the compiler's version, the flags
# and the recipes' revision, so a later build finds it and rebuilds nothing; a newer source version
# or other flags make a new prefix beside the old one.
#
# Sources come through a private apt configuration whose deb-src entries are derived from the
# machine's own apt sources (no host is named here); root is not needed for it.
#
# Usage: scripts/web-deps.sh [--threads]  (SNOWY_JOBS sets the parallel jobs; default: all cores)
# Environment: SNOWY_WEB_CACHE (default: $XDG_CACHE_HOME/snowy-express-web or ~/.cache/...)
set -euo pipefail

jobs=${SNOWY_JOBS:-$(nproc)}
cache=${SNOWY_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/snowy-express-web}
# Raised whenever a recipe below changes what it builds.
recipes_revision=2
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
# Every library shares the app's exception model and instruction set: wasm SIMD128, JavaScript-
# based exceptions (the prebuilt C++ runtime of Debian's emscripten has no other flavour).
flags="-O3 -msimd128 -fexceptions"
# --threads: the libraries of the threaded flavour (-pthread), a prefix of their own. Shared
# memory links only objects built with atomics and bulk memory, and those features also decide
# where an object looks for the longjmp and exception state that the runtime sets (a thread's
# own with them, one global without): a library of the other flavour would miss a longjmp or
# an exception (a failing JPEG or PNG, FreeType's rasteriser, OpenCV's asserts) without any
# error at link time. So every library is built once per flavour. None starts threads of its
# own (OpenCV has no parallel framework); the app's threads call them as the desktop's do.
if [[ ${1:-} == --threads ]]; then
  flags+=" -matomics -mbulk-memory"
fi

packages=(zlib libpng1.6 libdeflate libjpeg-turbo freetype sqlite3 expat nlohmann-json3 highway opencv)

log() { echo "web-deps: $*" >&2; }

command -v emcc >/dev/null || {
  log "emcc is missing: scripts/web-build.sh installs Debian's emscripten"
  exit 1
}

# --- A private apt configuration that can fetch source packages ---------------------------
apt_dir=$cache/apt
setup_apt() {
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  local out=$apt_dir/sources.list.d/snowy-src.sources
  : >"$out.new"
  # deb822 stanzas: every enabled "deb" stanza becomes the same stanza for "deb-src".
  for f in /etc/apt/sources.list.d/*.sources; do
    [[ -e $f ]] || continue
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
         /(^|\n)Types:[^\n]*deb/ && !/(^|\n)Enabled: *(no|false)/ {
           sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f" >>"$out.new"
  done
  # One-line sources: "deb URI ..." becomes "deb-src URI ...".
  local list=$apt_dir/sources.list.d/snowy-src.list
  : >"$list.new"
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -e $f ]] || continue
    sed -n 's/^[[:space:]]*deb[[:space:]]\+/deb-src /p' "$f" >>"$list.new"
  done
  mv "$out.new" "$out"
  mv "$list.new" "$list"
  cat >"$apt_dir/apt.conf" <<EOF
Dir::Etc::SourceList "/dev/null";
Dir::Etc::SourceParts "$apt_dir/sources.list.d";
Dir::State::Lists "$apt_dir/lists";
Dir::Cache "$apt_dir/cache";
APT::Sandbox::User "$(id -un)";
EOF
  APT_CONFIG=$apt_dir/apt.conf apt-get update -qq >&2
}

apt_src() { APT_CONFIG=$apt_dir/apt.conf apt-get "$@"; }

# The Debian version of each source package, as `apt-get source` would fetch it.
declare -A version
find_versions() {
  local p dsc
  for p in "${packages[@]}"; do
    dsc=$(apt_src source --print-uris -qq "$p" | awk '{ print $2 }' | grep '\.dsc$' | head -1)
    [[ -n $dsc ]] || {
      log "no source package $p"
      return 1
    }
    version[$p]=${dsc%.dsc}
  done
}

# --- Recipes -------------------------------------------------------------------------------
prefix=""
src_root=""

emcmake_build() {  # source_dir build_dir cmake options...
  local s=$1 b=$2
  shift 2
  emcmake cmake -S "$s" -B "$b" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_FIND_ROOT_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" "$@" >&2
  if [[ -n ${SNOWY_AFTER_CONFIGURE:-} ]]; then eval "$SNOWY_AFTER_CONFIGURE"; fi
  cmake --build "$b" -j "$jobs" >&2
  cmake --install "$b" >&2
}

build_zlib() {
  # Its own configure: the source package's CMake file names Windows files that the package
  # leaves out.
  (cd "$1" && CFLAGS="$flags" emconfigure ./configure --static --prefix="$prefix" >&2 &&
    emmake make -j "$jobs" libz.a >&2 && emmake make install >&2)
}

build_libpng1.6() {
  emcmake_build "$1" "$1/build" -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DPNG_BUILD_ZLIB=OFF -DZLIB_ROOT="$prefix" -DZLIB_LIBRARY="$prefix/lib/libz.a" \
    -DZLIB_INCLUDE_DIR="$prefix/include" -DSKIP_INSTALL_PROGRAMS=ON
}

build_libdeflate() {
  (cd "$1" && make -j "$jobs" CC=emcc AR=emar CFLAGS="$flags" libdeflate.a >&2)
  install -m 644 "$1/libdeflate.a" "$prefix/lib/"
  install -m 644 "$1/libdeflate.h" "$prefix/include/"
}

build_libjpeg-turbo() {
  emcmake_build "$1" "$1/build" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF \
    -DWITH_TURBOJPEG=ON -DWITH_JAVA=OFF -DCMAKE_INSTALL_LIBDIR="$prefix/lib" \
    -DHAVE_SIZE_T=1 -DSIZE_T=4 -DHAVE_UNSIGNED_LONG=1 -DUNSIGNED_LONG=4
  # (its size probes read wrong sizes from the browser's object files: wasm32 is told here)
}

build_freetype() {
  emcmake_build "$1" "$1/build" -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BZIP2=ON \
    -DFT_DISABLE_BROTLI=ON -DFT_DISABLE_PNG=ON -DFT_REQUIRE_ZLIB=ON \
    -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include"
}

build_sqlite3() {
  # The amalgamation is generated natively (it needs tclsh), then compiled for the browser.
  mkdir -p "$1/native"
  (cd "$1/native" && ../configure --disable-tcl >/dev/null && make -j "$jobs" sqlite3.c >&2)
  local opts="-DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_THREADSAFE=0 -DSQLITE_DEFAULT_MEMSTATUS=0"
  # shellcheck disable=SC2086
  emcc $flags $opts -c "$1/native/sqlite3.c" -o "$1/native/sqlite3.o"
  emar rcs "$prefix/lib/libsqlite3.a" "$1/native/sqlite3.o"
  install -m 644 "$1/native/sqlite3.h" "$1/native/sqlite3ext.h" "$prefix/include/"
}

build_expat() {
  # Debian's patches test `XML_DTD == 1`, which its CMake configuration defines empty: the
  # configured header gets the value before the build.
  export SNOWY_AFTER_CONFIGURE="sed -i 's/^#define XML_DTD\$/#define XML_DTD 1/' $1/build/expat_config.h"
  emcmake_build "$1/expat" "$1/build" -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF \
    -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF -DEXPAT_SHARED_LIBS=OFF \
    -DCMAKE_INSTALL_LIBDIR=lib
  unset SNOWY_AFTER_CONFIGURE
}

build_nlohmann-json3() {
  cp -r "$1/include/nlohmann" "$prefix/include/"
}

build_highway() {
  emcmake_build "$1" "$1/build" -DHWY_ENABLE_TESTS=OFF -DHWY_ENABLE_EXAMPLES=OFF \
    -DHWY_ENABLE_CONTRIB=OFF -DHWY_ENABLE_INSTALL=ON -DBUILD_TESTING=OFF -DHWY_WARNINGS_ARE_ERRORS=OFF \
    -DCMAKE_INSTALL_LIBDIR=lib
}

build_opencv() {
  local modules=core,imgproc,features2d,calib3d,video,flann
  local off=(1394 ADE VTK EIGEN FFMPEG GSTREAMER GTK IPP JASPER JPEG WEBP OPENEXR OPENGL OPENVX
    OPENNI OPENNI2 PNG TBB TIFF V4L OPENCL OPENCL_SVM OPENCLAMDFFT OPENCLAMDBLAS GPHOTO2 LAPACK
    ITT QUIRC PROTOBUF PTHREADS_PF IMGCODEC_HDR IMGCODEC_SUNRASTER IMGCODEC_PXM IMGCODEC_PFM
    OPENJPEG AVIF VA VA_INTEL)
  local with=()
  for w in "${off[@]}"; do with+=("-DWITH_$w=OFF"); done
  emcmake_build "$1" "$1/build" -DBUILD_LIST=$modules "${with[@]}" \
    -DCV_ENABLE_INTRINSICS=ON -DCPU_BASELINE= -DCPU_DISPATCH= -DCV_TRACE=OFF \
    -DBUILD_ZLIB=OFF -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include" \
    -DBUILD_TESTS=OFF -DBUILD_PERF_TESTS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOCS=OFF \
    -DBUILD_opencv_apps=OFF -DBUILD_JAVA=OFF -DBUILD_opencv_python3=OFF -DBUILD_PACKAGE=OFF \
    -DBUILD_WASM_INTRIN_TESTS=OFF -DOPENCV_GENERATE_PKGCONFIG=OFF -DINSTALL_CREATE_DISTRIB=OFF \
    -DOPENCV_LIB_INSTALL_PATH=lib -DOPENCV_3P_LIB_INSTALL_PATH=lib
}

# --- Main ----------------------------------------------------------------------------------
mkdir -p "$cache"
exec 9>"$cache/.lock"
flock 9  # two builds at once wait for each other instead of writing the same prefix

if ! setup_apt || ! find_versions; then
  # Offline: the newest complete prefix of the same flags serves, as long as there is one.
  last=$(ls -1dt "$cache"/deps-*/.complete 2>/dev/null | while read -r done_mark; do
    if grep -qF " | $flags | " "$(dirname "$done_mark")/.key" 2>/dev/null; then
      echo "$done_mark"
      break
    fi
  done || true)
  [[ -n $last ]] || {
    log "cannot reach the source packages and no web dependencies are cached"
    exit 1
  }
  log "cannot reach the source packages: using $(dirname "$last")"
  dirname "$last"
  exit 0
fi

key_text="$(emcc --version | sed -n 1p) | $flags | recipes $recipes_revision"
for p in "${packages[@]}"; do key_text+=" | ${version[$p]}"; done
key=$(printf '%s' "$key_text" | sha256sum | cut -c1-16)
prefix=$cache/deps-$key
if [[ -e $prefix/.complete ]]; then
  log "cached: $prefix"
  echo "$prefix"
  exit 0
fi

log "building into $prefix"
start=$(date +%s)
mkdir -p "$prefix/include" "$prefix/lib" "$prefix.src"
src_root=$prefix.src
# A package whose build was interrupted starts again from a fresh source tree; those done stay.
for p in "${packages[@]}"; do
  [[ -e $prefix/.done-$p ]] && continue
  rm -rf "$src_root/$p"
  mkdir -p "$src_root/$p"
  (cd "$src_root/$p" && apt_src source -qq "$p" >/dev/null 2>&1) || {
    log "apt-get source $p failed"
    exit 1
  }
done
for p in "${packages[@]}"; do
  [[ -e $prefix/.done-$p ]] && continue
  dir=$(find "$src_root/$p" -mindepth 1 -maxdepth 1 -type d | head -1)
  log "$p (${version[$p]})"
  t=$(date +%s)
  "build_$p" "$dir"
  touch "$prefix/.done-$p"
  log "$p: $(($(date +%s) - t)) s"
done
printf '%s\n' "$key_text" >"$prefix/.key"
rm -rf "$src_root"
touch "$prefix/.complete"
log "built in $(($(date +%s) - start)) s"
echo "$prefix"
