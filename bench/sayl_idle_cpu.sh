#!/usr/bin/env bash
# The CPU time a running `sayl` uses while idle: whatever it does then (timers that poll, pools that
# spin, windows that draw) the user pays for all day. Every window the user can leave open is shown
# and left alone in turn, and measured from the moment the application says its ambient motion
# stopped (ten seconds after the last input), with the goal of under 2 % of one core (0.6 s over
# 30 s):
#   main: start, main: note, main: history, main: entry   the main window on each page it rests
#       on: the orb after a dictation, a note's result, the history list and an entry's page;
#   settings: general, hotkey, models, text, permissions, diagnostics   the settings window on each
#       of its six tabs, opened from the main window as the status-area menu opens it (on General);
#   whats-new, about                  the What's New window and the About panel;
#   onboarding                        the first-run window over the main window, in a second run;
# and hidden: every window closed, as with the status-area icon alone (goal: under 0.1 s). The
# recording indicator shows only while a dictation runs and for 1.4 s after a failure, so it never
# rests on screen; its window, mapped and empty, is there in every case.
#
#   bench/sayl_idle_cpu.sh [build folder]     (default: build/default)
#
# Everything is private to the run: an X server (Xvfb) with a window manager (openbox), a session
# bus, a sound server with a "microphone" that hears what plays into its null sink, and home,
# config, data and runtime folders in a temporary folder; the tiny Parakeet test models and the
# Silero model of the build stand in for downloaded ones (their transcript means nothing; a burst
# beyond full scale after the speech is a word they read, so the dictation and the note have text).
# The X server has no graphics acceleration: the windows draw through Mesa's software OpenGL, as
# on a machine without a GPU. The dictation is the default hot key (right Alt) held on the X server
# while espeak-ng's speech plays into the microphone; windows are opened with the keys and clicks
# a user would use. For each case it prints the CPU seconds (user + system, every thread) over the
# idle window from /proc/<pid>/stat, which counts in clock ticks, beside the scheduler's own count
# in nanoseconds (schedstat), and each thread that ran; exits 1 when a case is above its goal, 2
# when the run could not be made. SAYL_IDLE_SECONDS changes the window; SAYL_IDLE_CASES, a
# regular expression, measures only the cases whose names match (the others are still visited).
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/default}" && pwd)
idle_seconds=${SAYL_IDLE_SECONDS:-30}
wanted_cases=${SAYL_IDLE_CASES:-.}
hidden_goal=0.1
shown_goal=$(awk -v s="$idle_seconds" 'BEGIN {printf "%.3f", 0.02 * s}')
sayl=$build/app/sayl
parakeet=$build/engine/asr/parakeet/parakeet_test_models/parakeet-tdt-0.6b-v3
silero=$build/engine/foundation/silero_model

fail() {
  echo "sayl_idle_cpu: $*" >&2
  exit 2
}
for tool in Xvfb dbus-daemon openbox xprop pulseaudio pactl paplay xdotool espeak-ng sox python3; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done
[[ -x $sayl ]] || fail "no $sayl: build the tree first"
[[ -d $parakeet && -d $silero ]] || fail "the build made no test models (python3-onnx missing?)"

work=$(mktemp -d)
pids=()
sayl_pid=
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -m 0700 "$work/run"
mkdir -p "$work/home" "$work/config/sayl" "$work/cache" "$work/data/sayl" \
  "$work/data/Corvane/Models/silero-vad"
export HOME=$work/home XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/config
export XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
unset WAYLAND_DISPLAY

# Waits for a line of the application's log, after its first `skip` lines when given.
wait_for_log() {
  local pattern=$1 seconds=$2 skip=${3:-0}
  for ((i = 0; i < seconds * 10; i++)); do
    tail -n +"$((skip + 1))" "$work/sayl.log" | grep -q -- "$pattern" && return 0
    kill -0 "$sayl_pid" 2>/dev/null || fail "sayl ended early"
    sleep 0.1
  done
  return 1
}
log_lines() { wc -l <"$work/sayl.log"; }

# Waits until the log has been quiet for three seconds: the work the last input started is done.
wait_for_quiet_log() {
  for ((i = 0; i < 600; i++)); do
    local before
    before=$(stat -c %s "$work/sayl.log")
    sleep 3
    [[ $(stat -c %s "$work/sayl.log") == "$before" ]] && return 0
  done
  fail "the application never went quiet"
}

# The X server picks a free display and writes its number to fd 3.
Xvfb -displayfd 3 -screen 0 1280x1000x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for ((i = 0; i < 100; i++)); do [[ -s $work/display ]] && break; sleep 0.1; done
[[ -s $work/display ]] || fail "Xvfb did not start"
DISPLAY=:$(tr -d '\n' <"$work/display")
export DISPLAY

dbus-daemon --session --nofork --nopidfile --address="unix:path=$work/run/bus" \
  --print-address=4 4>"$work/bus" 2>"$work/bus.log" &
pids+=($!)
for ((i = 0; i < 100; i++)); do [[ -s $work/bus ]] && break; sleep 0.1; done
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus")
export DBUS_SESSION_BUS_ADDRESS

openbox >/dev/null 2>"$work/openbox.log" &
pids+=($!)
for ((i = 0; i < 100; i++)); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break
  sleep 0.1
done

# A sink of float samples, so the burst beyond full scale reaches the microphone as it is.
cat >"$work/test.pa" <<'EOF'
load-module module-native-protocol-unix auth-anonymous=1
load-module module-null-sink sink_name=testsink format=float32le rate=16000 channels=1
load-module module-remap-source master=testsink.monitor source_name=microphone
set-default-source microphone
EOF
pulseaudio -n -F "$work/test.pa" --exit-idle-time=-1 --daemonize=no --realtime=no \
  --high-priority=no --log-target=file:"$work/pulse.log" 2>/dev/null &
pids+=($!)
for ((i = 0; i < 100; i++)); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl info >/dev/null 2>&1 || fail "pulseaudio did not start"

cp -r "$parakeet" "$work/data/Corvane/Models/"
cp -r "$silero"/*.mlmodelc "$work/data/Corvane/Models/silero-vad/"
settings() {
  printf '{"selectedModelName": "parakeet-tdt-0.6b-v3", "hasCompletedSetup": %s}\n' "$1" \
    >"$work/config/sayl/defaults.json"
}

# The speech starts after a second (a null sink swallows the first moments of a stream), then
# half a second beyond full scale and half a second of silence.
espeak-ng -v en-us -s 150 -w "$work/spoken.wav" "Please write down this short sentence for me."
sox "$work/spoken.wav" -r 16000 -c 1 -b 32 -e floating-point "$work/sentence.wav" pad 1.0 0.5
python3 - "$work/sentence.wav" "$work/speech.wav" <<'EOF'
import struct, sys
data = open(sys.argv[1], "rb").read()
at = data.index(b"data")
samples = data[at + 8 : at + 8 + struct.unpack("<I", data[at + 4 : at + 8])[0]]
samples += struct.pack("<f", 10.0) * 8000 + struct.pack("<f", 0.0) * 8000
fmt = struct.pack("<HHIIHH", 3, 1, 16000, 64000, 4, 32)
with open(sys.argv[2], "wb") as out:
    out.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(samples)) + b"WAVE")
    out.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
    out.write(b"data" + struct.pack("<I", len(samples)) + samples)
EOF
speak() { paplay --device=testsink "$work/speech.wav"; }

start_sayl() {
  SAYL_LOG_STDERR=1 SAYL_LOG_LEVEL=debug "$sayl" >>"$work/sayl.log" 2>&1 &
  sayl_pid=$!
  pids+=("$sayl_pid")
}
stop_sayl() {
  kill "$sayl_pid"
  wait "$sayl_pid" 2>/dev/null || true
}

# Per thread: "tid name nanoseconds wake-ups", the scheduler's own count of time on a CPU
# (schedstat) and of the times it went to sleep (voluntary context switches). A thread that ends
# while it is read is left out.
threads() {
  for task in /proc/"$sayl_pid"/task/*; do
    local name runtime switches
    name=$(tr ' ' '_' <"$task/comm") || continue
    read -r runtime _ <"$task/schedstat" || continue
    switches=$(awk '/^voluntary_ctxt_switches/ {print $2}' "$task/status") || continue
    echo "${task##*/} $name $runtime $switches"
  done 2>/dev/null | sort
}
# The process's user + system time in clock ticks (/proc/<pid>/stat), every thread included.
process_ticks() { sed 's/^.*) //' /proc/"$sayl_pid"/stat | awk '{print $12 + $13}'; }

ticks_per_second=$(getconf CLK_TCK)
failed=0
summary=()
# Measures the idle window; $1 names the case, $2 is its goal in CPU seconds.
measure() {
  local case=$1 goal=$2 start end seconds scheduler running
  threads >"$work/threads.before"
  start=$(process_ticks)
  sleep "$idle_seconds"
  end=$(process_ticks)
  threads >"$work/threads.after"
  kill -0 "$sayl_pid" 2>/dev/null || fail "sayl ended during the idle window"
  seconds=$(awk -v t=$((end - start)) -v hz="$ticks_per_second" 'BEGIN {printf "%.3f", t / hz}')
  # Threads that started during the window count from nothing.
  running=$(join -a 2 -e 0 -o 2.1,2.2,1.3,2.3,1.4,2.4 "$work/threads.before" "$work/threads.after")
  echo "$case: threads that ran during the idle window (tid name cpu-seconds wake-ups):"
  awk '{cpu = ($4 - $3) / 1e9; wakes = $6 - $5; if (cpu > 0.0005 || wakes > 0) printf "  %s %s %.3f %d\n", $1, $2, cpu, wakes}' <<<"$running"
  scheduler=$(awk '{ns += $4 - $3} END {printf "%.3f", ns / 1e9}' <<<"$running")
  echo "$case: sayl CPU time over ${idle_seconds} s of idle: ${seconds} s by /proc/<pid>/stat" \
    "(clock ticks), ${scheduler} s by the scheduler's count (goal: under ${goal} s)"
  local verdict=ok
  awk -v s="$seconds" -v g="$goal" 'BEGIN {exit !(s < g)}' || { failed=1; verdict=ABOVE; }
  summary+=("$(printf '%-22s %7s s  %7s s  (goal %s s) %s' "$case" "$seconds" "$scheduler" "$goal" "$verdict")")
}

# The user's last input was just now: waits until the application says its ambient motion stopped,
# then measures the case, when it is among the wanted ones. $1 names the case, $2 is the log line
# count before the input.
measure_left_alone() {
  local case=$1 lines=$2
  wait_for_log "ambient motion stops" 60 "$lines" || fail "$case: the windows never stood still"
  if [[ $case =~ $wanted_cases ]]; then measure "$case" "$shown_goal"; fi
}

# The one visible window of sayl whose title is $1 (a regular expression), once it shows.
shown_window() {
  local id
  for ((i = 0; i < 200; i++)); do
    id=$(xdotool search --all --onlyvisible --pid "$sayl_pid" --name "$1" 2>/dev/null | head -n 1)
    [[ -n $id ]] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
window_gone() {
  for ((i = 0; i < 100; i++)); do
    [[ -z $(xdotool search --all --onlyvisible --pid "$sayl_pid" --name "$1" 2>/dev/null) ]] && return 0
    sleep 0.1
  done
  return 1
}
# Keys pressed in the window $1, the way a user types them there.
keys_in() {
  local id=$1
  shift
  xdotool windowactivate --sync "$id" key --clearmodifiers "$@"
}
click_in() { xdotool windowactivate --sync "$1" mousemove --window "$1" "$2" "$3" click 1; }
window_width() { xdotool getwindowgeometry --shell "$1" | awk -F= '/^WIDTH/ {print $2}'; }

settings true
start_sayl
wait_for_log "Event tap started" 120 || fail "the hot key never became active"
# Start-up loads the selected model and the speech detector in the background; a key pressed while
# the start-up still keeps the application busy may go unheard.
wait_for_log "VAD system initialized" 120 || fail "the speech detector never loaded"
wait_for_quiet_log

# Right Alt by its X key code: xdotool given the name may press both sides.
xdotool keydown 108
sleep 0.5
speak
sleep 0.3
xdotool keyup 108
wait_for_log "Recording stats" 60 || fail "the recording never ended"
wait_for_quiet_log
echo "dictation: $(grep -E ":Dictation\]" "$work/sayl.log" | tail -n 1 | sed 's/^.*\] //')"

main_window=$(shown_window '^Sayl$') || fail "the main window did not show"
lines=$(log_lines)
xdotool windowactivate --sync "$main_window" mousemove --window "$main_window" 260 300
measure_left_alone "main: start" "$lines"

# A note, recorded in the main window with its shortcut, stays on its result page.
# Nothing is logged when a recording starts: its stats come when it stops.
keys_in "$main_window" ctrl+r
sleep 1
speak
lines=$(log_lines)
keys_in "$main_window" ctrl+r
wait_for_log "Recording stats" 60 "$lines" || fail "the note never stopped recording"
wait_for_quiet_log
measure_left_alone "main: note" "$lines"

# Back to the orb, then the history list and the newest entry's page.
lines=$(log_lines)
keys_in "$main_window" ctrl+bracketleft
sleep 1
keys_in "$main_window" ctrl+y
measure_left_alone "main: history" "$lines"
# The newest entry is the list's first row, under the page's title and the day's heading.
lines=$(log_lines)
xdotool windowactivate --sync "$main_window" mousemove --window "$main_window" 100 164 \
  click --repeat 2 --delay 80 1
measure_left_alone "main: entry" "$lines"
keys_in "$main_window" ctrl+bracketleft
sleep 1
keys_in "$main_window" ctrl+bracketleft

# Settings from the toolbar's gear at the window's right: it opens on General. The toolbar lies
# under the menu bar, whose height the style decides.
width=$(window_width "$main_window")
settings_window=
for y in 45 40 50 35 55; do
  lines=$(log_lines)
  click_in "$main_window" $((width - 22)) "$y"
  settings_window=$(shown_window '^Sayl Settings$') && break
done
[[ -n $settings_window ]] || fail "the settings window did not open"
measure_left_alone "settings: general" "$lines"
# The six tabs share the bar's width.
settings_width=$(window_width "$settings_window")
tab=1
for name in hotkey models text permissions diagnostics; do
  lines=$(log_lines)
  click_in "$settings_window" $((settings_width * (2 * tab + 1) / 12)) 24
  measure_left_alone "settings: $name" "$lines"
  tab=$((tab + 1))
done
keys_in "$settings_window" alt+F4
window_gone '^Sayl Settings$' || fail "the settings window did not close"

# The application menu at the menu bar's left: About is its first item, What's New its second.
lines=$(log_lines)
click_in "$main_window" 24 16
keys_in "$main_window" Down Down Return
whats_new=$(shown_window "^What's New in Sayl$") || fail "the What's New window did not open"
measure_left_alone "whats-new" "$lines"
keys_in "$whats_new" alt+F4
window_gone "^What's New in Sayl$" || fail "the What's New window did not close"

lines=$(log_lines)
click_in "$main_window" 24 16
keys_in "$main_window" Down Return
about=$(shown_window '^About Sayl$') || fail "the About panel did not open"
measure_left_alone "about" "$lines"
keys_in "$about" Escape
window_gone '^About Sayl$' || fail "the About panel did not close"

# Closed through the window manager, as its close button does.
keys_in "$main_window" alt+F4
window_gone '^Sayl$' || fail "the main window did not close"
if [[ "hidden" =~ $wanted_cases ]]; then measure "hidden" "$hidden_goal"; fi

# A second run that has not finished its onboarding: it opens over the main window.
stop_sayl
settings false
lines=$(log_lines)
start_sayl
onboarding=$(shown_window '^Welcome to Sayl$') || fail "the onboarding did not open"
xdotool mousemove --window "$onboarding" 200 200
measure_left_alone "onboarding" "$lines"

echo "case                   /proc ticks  scheduler"
printf '%s\n' "${summary[@]}"
exit "$failed"
