#!/usr/bin/env bash
# Draws the views with sayl_ui_snapshots and compares every picture with its reference in
# tools/ui/references/: a picture passes when at most 0.5 % of its pixels differ by more than 6 %
# (ImageMagick's compare, absolute error with that fuzz).
#
#   screenshots.sh check  PATH/TO/sayl_ui_snapshots    compare; on a difference the pictures and
#                                                      the differences are kept in
#                                                      screenshots-failed/ beside the program
#   screenshots.sh update PATH/TO/sayl_ui_snapshots    draw the references afresh (review them!)
#
# The drawing is made repeatable: a private Xvfb, Mesa's software GL (llvmpipe), reduced motion,
# only the DejaVu fonts, scale 1, and a fixed "now" inside the program. A private sound server
# offers the settings one output and one microphone, named as a virtual sound setup names them.
set -euo pipefail

mode=${1:?check or update}
program=${2:?path to sayl_ui_snapshots}
here=$(cd "$(dirname "$0")" && pwd)
references="$here/references"
kept="$(cd "$(dirname "$program")" && pwd)/screenshots-failed"
rm -rf "$kept"
work=$(mktemp -d "${TMPDIR:-/tmp}/sayl-screens.XXXXXX")
xvfb_pid=
pulse_pid=
# The servers write into the work folder as they stop, so the folder goes only once they are gone
# (killed outright after five seconds).
stop() {
  kill "$1" 2>/dev/null || return 0
  for _ in $(seq 100); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.05
  done
  kill -KILL "$1" 2>/dev/null || true
}
cleanup() {
  if [[ -n $xvfb_pid ]]; then stop "$xvfb_pid"; fi
  if [[ -n $pulse_pid ]]; then stop "$pulse_pid"; fi
  rm -rf "$work"
}
trap cleanup EXIT

for tool in Xvfb compare identify sox pulseaudio; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run make setup" >&2; exit 1; }
done

# Only DejaVu, so every machine picks the same glyphs.
mkdir -p "$work/fontconfig" "$work/pictures" "$work/runtime" "$work/tmp"
chmod 700 "$work/runtime"
# What the program and the servers leave in the temporary folder goes with the work folder.
export TMPDIR="$work/tmp"
cat >"$work/fontconfig/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts/truetype/dejavu</dir>
  <cachedir>$work/fontconfig/cache</cachedir>
  <alias><family>sans-serif</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <alias><family>monospace</family><prefer><family>DejaVu Sans Mono</family></prefer></alias>
</fontconfig>
CONF

cat >"$work/sound.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1
load-module module-null-sink sink_name=speakers sink_properties=device.description=Speakers
load-module module-remap-source master=speakers.monitor source_name=microphone source_properties=device.description=VirtualMicrophone
set-default-sink speakers
set-default-source microphone
PA
# The servers run in the foreground as the script's children, and go when it goes, however it
# ends (CTest's kill at the time limit among it): a daemon would outlive it.
XDG_RUNTIME_DIR="$work/runtime" HOME="$work" XDG_CONFIG_HOME="$work/config" \
  setpriv --pdeathsig=TERM pulseaudio -n -F "$work/sound.pa" --exit-idle-time=-1 \
  --daemonize=no --use-pid-file=no --realtime=no --high-priority=no \
  --log-target="file:$work/pulse.log" </dev/null >/dev/null 2>&1 &
pulse_pid=$!
export PULSE_SERVER="unix:$work/runtime/pulse/native"
# Until it answers, or has ended, within the tests' limit for an event.
limit=$(( 120 * ${SAYL_TEST_TIMEOUT_FACTOR:-1} * 20 ))
for (( tries = 0; tries < limit; ++tries )); do
  if pactl info >/dev/null 2>&1; then break; fi
  kill -0 "$pulse_pid" 2>/dev/null || { cat "$work/pulse.log" >&2; exit 1; }
  sleep 0.05
done
(( tries < limit )) || { echo "pulseaudio did not start" >&2; exit 1; }

exec 3< <(setpriv --pdeathsig=TERM Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp \
  2>/dev/null & echo "pid $!"; wait)
read -r _ xvfb_pid <&3
read -r display_number <&3

export DISPLAY=":$display_number"
export QT_QPA_PLATFORM=xcb
export QT_QUICK_BACKEND=
unset QT_XCB_GL_INTEGRATION
# In a sanitized build: Mesa's driver leaves blocks whose stacks no suppression can match (see
# tools/sanitizers/lsan.supp); the views drawn here are leak-checked by their own tests.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
export QSG_RHI_BACKEND=opengl
export LIBGL_ALWAYS_SOFTWARE=1
export GALLIUM_DRIVER=llvmpipe
export QT_ENABLE_HIGHDPI_SCALING=0
export QT_SCALE_FACTOR=1
export QT_FONT_DPI=96
export FONTCONFIG_FILE="$work/fontconfig/fonts.conf"
export SAYL_FORCE_REDUCE_MOTION=1
export XDG_RUNTIME_DIR="$work/runtime"
export XDG_CONFIG_HOME="$work/config"
export XDG_DATA_HOME="$work/data"
export LC_ALL=C.UTF-8
export TZ=UTC

"$program" "$work/pictures"

if [[ $mode == update ]]; then
  mkdir -p "$references"
  rm -f "$references"/*.png
  cp "$work/pictures"/*.png "$references/"
  echo "References drawn afresh in $references; look at each before committing."
  exit 0
fi

failed=0
for reference in "$references"/*.png; do
  name=$(basename "$reference")
  drawn="$work/pictures/$name"
  if [[ ! -f $drawn ]]; then
    echo "FAIL $name: not drawn"
    failed=1
    continue
  fi
  size_ref=$(identify -format '%wx%h' "$reference")
  size_new=$(identify -format '%wx%h' "$drawn")
  if [[ $size_ref != "$size_new" ]]; then
    echo "FAIL $name: $size_new, the reference is $size_ref"
    failed=1
    continue
  fi
  # compare writes the count to standard error and exits 1 when the pictures differ at all.
  differing=$(compare -metric AE -fuzz 6% "$reference" "$drawn" "$work/diff-$name" 2>&1 >/dev/null || true)
  differing=${differing%% *}
  total=$(( ${size_ref%x*} * ${size_ref#*x} ))
  # At most 0.5 %: differing / total <= 5 / 1000.
  if [[ ! $differing =~ ^[0-9]+$ ]] || (( differing * 1000 > total * 5 )); then
    echo "FAIL $name: $differing of $total pixels differ"
    failed=1
  else
    echo "ok   $name: $differing of $total pixels differ"
  fi
done
for drawn in "$work/pictures"/*.png; do
  [[ -f "$references/$(basename "$drawn")" ]] || { echo "FAIL $(basename "$drawn"): no reference"; failed=1; }
done
if (( failed )); then
  mkdir -p "$kept"
  cp "$work/pictures"/*.png "$kept/"
  cp "$work"/diff-*.png "$kept/" 2>/dev/null || true
  echo "Pictures and differences kept in $kept/"
  exit 1
fi
