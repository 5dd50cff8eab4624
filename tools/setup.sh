#!/usr/bin/env bash
# Installs everything Sayl needs to build, run and test on Debian 12. Safe to run again:
# each step checks first and does nothing when its piece is already in place.
set -euo pipefail

YYJSON_VERSION="0.10.0+ds-1+b1"
ORT_DEB_VERSION="1.21.0+dfsg-1"
ORT_NPM_VERSION="1.21.0"
# The SHA-512 of that version's npm tarball (the registry's "integrity", in hexadecimal): the
# library goes into the build only when the tarball is exactly the one this was written against.
ORT_NPM_SHA512="35e6825fa596d8bf1c4424aacb76c89e5a39a238d0aaed9f0f70fef56e6a6f98abc31844c96297787daf67c5bdafa57168c3d46a7fb8ffb343c1932da2e67113"
PREFIX="${SAYL_DEPS_PREFIX:-/usr/local}"
STAMP_DIR="$PREFIX/share/sayl-deps"

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

log() { printf '[setup] %s\n' "$*"; }

# shellcheck source=tools/setup/download.sh
source "$here/setup/download.sh"

# Every step works in a folder under this one, which goes also when a step fails.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# Commands a fresh machine may lack, and the Debian packages that bring them. A command that
# is already there (a newer Node.js, say) is left alone.
TOOLCHAIN=(
  "g++:g++" "make:make" "cmake:cmake" "ninja:ninja-build" "pkg-config:pkg-config"
  "git:git" "curl:curl" "node:nodejs" "npm:npm" "/usr/bin/python3:python3"
)

DEBIAN_PACKAGES=(
  ca-certificates python3-numpy python3-onnx ccache
  # ONNX message classes for translating compiled ML Programs
  libonnx-dev libprotobuf-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # application framework and async
  qt6-base-dev qt6-declarative-dev qt6-multimedia-dev qcoro-qt6-dev
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-window
  qml6-module-qtquick-layouts qml6-module-qtqml-workerscript qml6-module-qtquick-templates
  qml6-module-qtqml qml6-module-qt-labs-platform
  qml6-module-qt5compat-graphicaleffects qml6-module-qtquick-shapes qt6-svg-dev
  qml6-module-qttest qt6-shadertools-dev adwaita-icon-theme
  qt6-qpa-plugins libgl-dev
  # libraries of the engines and services
  libcurl4-openssl-dev libssl-dev libsqlite3-dev libicu-dev
  libfftw3-dev libopenblas-dev libsndfile1-dev libsamplerate0-dev libsoxr-dev libpulse-dev
  libx11-dev libxi-dev libxtst-dev libxkbcommon-dev libxkbcommon-x11-dev libevdev-dev
  libwayland-dev
  libatspi2.0-dev libfst-dev libsentencepiece-dev zlib1g-dev libsystemd-dev
  # sentencepiece's own programs, which made the BPE tokenizer's reference ids
  sentencepiece
  # real stand-ins the tests start (tools/setup/verify/programs.sh lists the programs)
  xvfb x11-xkb-utils xdotool dbus at-spi2-core pulseaudio pulseaudio-utils espeak-ng sox locales
  openbox python3-scipy tzdata desktop-file-utils
  # an X11 terminal emulator, which pastes the primary selection, GNOME's, which asks a new
  # clipboard owner for its targets before it takes its paste key, and one given a window class
  # of its own (one package, no dependency Debian 12 lacks)
  xterm gnome-terminal alacritty
  # a Wayland session for the tests: the compositor with XWayland, a Wayland-native terminal, the
  # user's keyboard and clipboard, and xhost to let the tests' user into XWayland
  sway xwayland foot wtype wl-clipboard x11-xserver-utils
  # Qt's Wayland plugin, which the command-line test names beside an X11 display it cannot open
  qt6-wayland
  # GNOME's compositor, headless, which offers no virtual keyboard and no data control
  mutter
  mecab mecab-utils mecab-ipadic mecab-ipadic-utf8 libmecab-dev
  # Unihan, jieba's tables and ICU's transforms, which the Mandarin test assets are made from
  unicode-data python3-jieba icu-devtools
  # the Spanish words espeak-ng reads as the Spanish front end's stress reference
  wspanish
  # clustering references of the offline diarization's tests
  python3-sklearn python3-fastcluster
  # the screenshot check: software GL, one font family, ImageMagick's compare
  libgl1-mesa-dri fonts-dejavu-core fonts-dejavu-extra imagemagick
  # opens a folder where no file manager answers on the session bus
  xdg-utils
  # the CMU dictionary the English lexicon test assets and the voice-cloning engine's lexicon are
  # made from, and the number-word reference of that engine's generator
  festlex-cmu liblingua-en-inflect-perl
  libespeak-ng-dev  # the reference of the English synthesis front end's benchmark
  # the application icon's sizes, drawn at build time, and the Debian package (make package):
  # dpkg-shlibdeps finds its dependencies, file tells CPack its programs from its data; the
  # install test checks the package with lintian and reads the manual page with man
  librsvg2-bin dpkg-dev file lintian man-db
)

missing_debian_packages() {
  local p entry
  for entry in "${TOOLCHAIN[@]}"; do
    command -v "${entry%%:*}" >/dev/null 2>&1 || echo "${entry#*:}"
  done
  for p in "${DEBIAN_PACKAGES[@]}"; do
    package_is_installed "$p" || echo "$p"
  done
}

install_debian_packages() {
  local missing
  missing=$(missing_debian_packages)
  if [ -z "$missing" ]; then
    log "Debian packages: all present"
    return
  fi
  log "Debian packages: installing $(echo "$missing" | wc -l) missing (a few minutes on a fresh machine)"
  wait_for_package_manager
  download "the Debian 12 package lists" "$DEBIAN_CHECK" $SUDO apt-get update -qq
  # shellcheck disable=SC2086
  download "the Debian 12 packages ${missing//$'\n'/ }" "$DEBIAN_CHECK" \
    $SUDO apt-get "${APT_LOCK_WAIT[@]}" install -y -qq --no-install-recommends $missing
}

# A private apt configuration that lists the Debian 13 archive, so single packages can be
# downloaded from it without adding anything to the system's sources.
trixie_download() {
  local dest="$1"; shift
  # Older Debian 12 images carry a keyring without the Debian 13 keys; its current version has them.
  if [ ! -e /usr/share/keyrings/debian-archive-trixie-stable.gpg ]; then
    wait_for_package_manager
    download "the Debian 12 package lists" "$DEBIAN_CHECK" $SUDO apt-get update -qq
    download "the Debian 12 package debian-archive-keyring (the Debian 13 keys)" "$DEBIAN_CHECK" \
      $SUDO apt-get "${APT_LOCK_WAIT[@]}" install -y -qq debian-archive-keyring
  fi
  local root
  root="$(mktemp -d -p "$scratch")"
  mkdir -p "$root/lists/partial" "$root/cache/archives/partial"
  local source="deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian trixie main"
  echo "$source" >"$root/sources.list"
  local opts=(-o "Dir::Etc::SourceList=$root/sources.list" -o "Dir::Etc::SourceParts=-"
              -o "Dir::State::Lists=$root/lists" -o "Dir::Cache=$root/cache"
              -o "Dir::State::Status=/dev/null" -o "APT::Sandbox::User=root")
  local check="that this machine reaches the Debian 13 archive ($source; a proxy in \
/etc/apt/apt.conf.d/ applies) and that it still has the package versions that apt names above."
  # apt-get update only warns about a list it could not fetch; these lists are all it has.
  download "the Debian 13 package lists" "$check" apt-get "${opts[@]}" update -qq --error-on=any
  (cd "$dest" && download "the Debian 13 packages $*" "$check" apt-get "${opts[@]}" download "$@")
  rm -rf "$root"
}

install_yyjson() {
  if dpkg-query -W -f='${Version}' libyyjson-dev 2>/dev/null | grep -qx "$YYJSON_VERSION"; then
    log "yyjson $YYJSON_VERSION: present"
    return
  fi
  log "yyjson $YYJSON_VERSION: installing from the Debian 13 archive"
  local work
  work="$(mktemp -d -p "$scratch")"
  trixie_download "$work" "libyyjson0=$YYJSON_VERSION" "libyyjson-dev=$YYJSON_VERSION"
  wait_for_package_manager
  $SUDO dpkg -i "$work"/libyyjson0_*.deb "$work"/libyyjson-dev_*.deb
  rm -rf "$work"
}

install_onnxruntime() {
  local stamp="$STAMP_DIR/onnxruntime-$ORT_NPM_VERSION"
  if [ -f "$stamp" ] && [ -f "$PREFIX/include/onnxruntime/onnxruntime_cxx_api.h" ] \
     && [ -e "$PREFIX/lib/libonnxruntime.so.1" ]; then
    log "ONNX Runtime $ORT_NPM_VERSION: present"
    return
  fi
  log "ONNX Runtime $ORT_NPM_VERSION: installing (library from npm, headers from Debian 13)"
  local work
  work="$(mktemp -d -p "$scratch")"
  (cd "$work" && download "the npm package onnxruntime-node@$ORT_NPM_VERSION (the ONNX Runtime library)" \
    "$NPM_CHECK" npm pack --loglevel=warn "onnxruntime-node@$ORT_NPM_VERSION")
  local tarball
  tarball="$(ls "$work"/onnxruntime-node-*.tgz)"
  if [ "$(sha512sum "$tarball" | cut -d' ' -f1)" != "$ORT_NPM_SHA512" ]; then
    echo "onnxruntime-node@$ORT_NPM_VERSION does not have the expected SHA-512; not installing it" >&2
    exit 1
  fi
  tar -xzf "$tarball" -C "$work"
  local lib
  lib="$(find "$work/package/bin" -path '*/linux/x64/*' -name "libonnxruntime.so.$ORT_NPM_VERSION" | head -n 1)"
  [ -n "$lib" ] || { echo "libonnxruntime.so.$ORT_NPM_VERSION not found in the npm package" >&2; exit 1; }
  trixie_download "$work" "libonnxruntime-dev=$ORT_DEB_VERSION"
  dpkg-deb -x "$work"/libonnxruntime-dev_*.deb "$work/deb"
  $SUDO mkdir -p "$PREFIX/include/onnxruntime" "$PREFIX/lib" "$STAMP_DIR"
  $SUDO cp -r "$work/deb/usr/include/onnxruntime/." "$PREFIX/include/onnxruntime/"
  $SUDO install -m 0644 "$lib" "$PREFIX/lib/libonnxruntime.so.$ORT_NPM_VERSION"
  $SUDO ln -sf "libonnxruntime.so.$ORT_NPM_VERSION" "$PREFIX/lib/libonnxruntime.so.1"
  $SUDO ln -sf "libonnxruntime.so.1" "$PREFIX/lib/libonnxruntime.so"
  $SUDO ldconfig
  $SUDO touch "$stamp"
  rm -rf "$work"
}

# Builds and runs a tiny program against each library, so a broken install shows here
# rather than as a puzzling build or test failure later.
verify_dependencies() {
  local stamp="$STAMP_DIR/verified"
  if [ -f "$stamp" ] && [ -z "$(find "$here/setup.sh" "$here/setup/verify" "$here/../cmake" -newer "$stamp" 2>/dev/null)" ]; then
    log "dependency check: passed before"
    return
  fi
  log "dependency check: building a tiny program against each library"
  local work
  work="$(mktemp -d -p "$scratch")"
  if ! { cmake -S "$here/setup/verify" -B "$work" -G Ninja -DCMAKE_BUILD_TYPE=Release \
         && cmake --build "$work" && (cd "$work" && ctest --output-on-failure); } >"$work/log" 2>&1; then
    cat "$work/log"
    echo "dependency check failed (output above)" >&2
    exit 1
  fi
  rm -rf "$work"
  $SUDO mkdir -p "$STAMP_DIR"
  $SUDO touch "$stamp"
  log "dependency check: passed"
}

install_debian_packages
install_yyjson
install_onnxruntime
bash "$here/setup/fetch_silero.sh"
bash "$here/setup/verify/programs.sh"
verify_dependencies
