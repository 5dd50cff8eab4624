#!/usr/bin/env bash
# Looks for every program that the build or a test starts, so that a missing one stops the set-up
# with its name and its Debian package instead of failing tests later with a vaguer message.
# Add a line here when a test starts a new program.
set -euo pipefail

# program (a name looked up on PATH, or an absolute path) : Debian package : who starts it
PROGRAMS=(
  "Xvfb:xvfb:the tests on a private X server"
  "setxkbmap:x11-xkb-utils:the keyboard-layout tests under Xvfb"
  "xdotool:xdotool:the hot-key, paste and input tests under Xvfb"
  "xterm:xterm:the paste tests under Xvfb (a terminal emulator's window)"
  "alacritty:alacritty:the paste tests under Xvfb (a terminal with a window class of its own)"
  "gnome-terminal:gnome-terminal:the paste tests into GNOME's terminal (its client)"
  "/usr/libexec/gnome-terminal-server:gnome-terminal:the paste tests into GNOME's terminal (its windows)"
  "dbus-daemon:dbus:every test with a private session bus (logind, portal, AT-SPI stand-ins)"
  "/usr/libexec/at-spi-bus-launcher:at-spi2-core:the AT-SPI tests (the accessibility bus)"
  "/usr/libexec/at-spi2-registryd:at-spi2-core:the AT-SPI tests (the accessibility registry)"
  "/usr/share/dbus-1/services/org.a11y.Bus.service:at-spi2-core:the private bus, to start the accessibility bus"
  "pulseaudio:pulseaudio:the tests with a private sound server"
  "pactl:pulseaudio-utils:the private sound server's devices"
  "paplay:pulseaudio-utils:playing test sounds into the private sound server"
  "espeak-ng:espeak-ng:the tests on spoken speech"
  "sox:sox:making and converting test sounds"
  "git:git:the digest tests (git hash-object)"
  "localedef:libc-bin:the decimal-comma locale tests"
  "/usr/share/i18n/locales/de_DE:locales:the decimal-comma locale tests (its number rules)"
  "/usr/share/i18n/charmaps/ISO-8859-1.gz:locales:the decimal-comma locale tests (its character set)"
  "/usr/bin/python3:python3:the test-model makers at build time"
  "openbox:openbox:the recording indicator's tests under a window manager"
  "wayland-scanner:libwayland-dev:the build (the client code of the compositor protocols: the virtual keyboard, the clipboard's data control, the list of windows)"
  "sway:sway:the tests in a Wayland session"
  "swaymsg:sway:the tests in a Wayland session (focusing windows)"
  "Xwayland:xwayland:the tests in a Wayland session (its X11 windows)"
  "xhost:x11-xserver-utils:the tests in a Wayland session (letting a root test into XWayland)"
  "setpriv:util-linux:the tests in a Wayland session (sway as an unprivileged user) and the screenshot check's servers"
  "foot:foot:the tests in a Wayland session (the Wayland-native window)"
  "mutter:mutter:the tests in GNOME's Wayland session (its compositor, headless)"
  "wtype:wtype:the tests in a Wayland session (the user's keyboard)"
  "wl-copy:wl-clipboard:the tests in a Wayland session (a Wayland application's clipboard)"
  "wl-paste:wl-clipboard:the tests in a Wayland session (reading the clipboard)"
  "desktop-file-validate:desktop-file-utils:the login item's test of its autostart entry, the install test"
  "rsvg-convert:librsvg2-bin:the build, which draws the application icon at its sizes"
  "dpkg-shlibdeps:dpkg-dev:make package and the install test (the package's dependencies)"
  "file:file:make package and the install test (CPack tells the package's programs by it)"
  "unshare:util-linux:the install test, which hides the build and source trees from the installed program"
  "readelf:binutils:the install test (the installed program's run path)"
  "lintian:lintian:the install test (Debian's own checks of the package)"
  "man:man-db:the install test (the manual page, read as a user reads it)"
  "compare:imagemagick:the screenshot check's comparisons"
  "uconv:icu-devtools:the Mandarin test assets (ICU's Han-Latin and Latin-Bopomofo transforms)"
  "/usr/share/unicode/Unihan_Readings.txt.bz2:unicode-data:the Mandarin test assets (Unihan's readings)"
  "/usr/share/dict/spanish:wspanish:the Spanish stress reference (its words)"
)

# Python modules that /usr/bin/python3 needs for the test-model makers and the mel reference.
PYTHON_MODULES=("onnx:python3-onnx" "numpy:python3-numpy" "scipy:python3-scipy" "sklearn:python3-sklearn" "fastcluster:python3-fastcluster" "jieba:python3-jieba")

found() {
  case "$1" in
    /*) [ -e "$1" ] ;;
    *) command -v "$1" >/dev/null 2>&1 ;;
  esac
}

missing=()
packages=()
# Each package once, in the order first needed.
need() {
  local known
  for known in "${packages[@]}"; do [ "$known" = "$1" ] && return; done
  packages+=("$1")
}
for entry in "${PROGRAMS[@]}"; do
  IFS=: read -r program package user <<<"$entry"
  if ! found "$program"; then
    missing+=("$program (Debian package $package), for $user")
    need "$package"
  fi
done
if [ -x /usr/bin/python3 ]; then
  for entry in "${PYTHON_MODULES[@]}"; do
    IFS=: read -r module package <<<"$entry"
    if ! /usr/bin/python3 -c "import $module" >/dev/null 2>&1; then
      missing+=("the Python module $module (Debian package $package), for the test-model makers")
      need "$package"
    fi
  done
fi

if [ "${#missing[@]}" -eq 0 ]; then
  printf '[setup] program check: all %d found\n' "$((${#PROGRAMS[@]} + ${#PYTHON_MODULES[@]}))"
  exit 0
fi
{
  printf '[setup] FAILED: program check: missing\n'
  printf '    %s\n' "${missing[@]}"
  printf '[setup] They come with: apt-get install %s\n' "${packages[*]}"
  printf '[setup] make setup installs DEBIAN_PACKAGES of tools/setup.sh: a package missing here is missing there.\n'
} >&2
exit 1
