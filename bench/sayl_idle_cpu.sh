#!/usr/bin/env bash
# The CPU time a running `sayl` uses while idle after a finished dictation: whatever it does then
# (timers that poll, pools that spin, windows that draw) the user pays for all day. Two cases:
#   shown:  the main window open and active on the desktop, left alone by the user (goal: under 2 %
#           of one core, 0.6 s over 30 s), measured from the moment the application says its
#           ambient motion stopped;
#   hidden: the main window closed, as with the status-area icon alone (goal: under 0.1 s).
#
#   bench/sayl_idle_cpu.sh [build folder]     (default: build/default)
#
# Everything is private to the run: an X server (Xvfb) with a window manager (openbox), a session
# bus, a sound server with a "microphone" that hears what plays into its null sink, and home,
# config, data and runtime folders in a temporary folder; the tiny Parakeet test models and the
# Silero model of the build stand in for downloaded ones (their transcript means nothing, so the
# dictation ends in "nothing to paste" after the recording, the speech gate and the
# transcription). The X server has no graphics acceleration: the windows draw through Mesa's
# software OpenGL, as on a machine without a GPU. The dictation is the default hot key (right
# Alt) held on the X server while espeak-ng's speech plays into the microphone. For each case it
# prints the CPU seconds (user + system, every thread) over the idle window from
# /proc/<pid>/stat, which counts in clock ticks, beside the scheduler's own count in nanoseconds
# (schedstat), and each thread that ran; exits 1 when a case is above its goal, 2 when the run
# could not be made. SAYL_IDLE_SECONDS changes the window.
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/default}" && pwd)
idle_seconds=${SAYL_IDLE_SECONDS:-30}
hidden_goal=0.1
shown_goal=$(awk -v s="$idle_seconds" 'BEGIN {printf "%.3f", 0.02 * s}')
sayl=$build/app/sayl
parakeet=$build/engine/asr/parakeet/parakeet_test_models/parakeet-tdt-0.6b-v3
silero=$build/engine/foundation/silero_model

fail() {
  echo "sayl_idle_cpu: $*" >&2
  exit 2
}
for tool in Xvfb dbus-daemon openbox xprop pulseaudio pactl paplay xdotool espeak-ng sox; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done
[[ -x $sayl ]] || fail "no $sayl: build the tree first"
[[ -d $parakeet && -d $silero ]] || fail "the build made no test models (python3-onnx missing?)"

work=$(mktemp -d)
pids=()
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

cat >"$work/test.pa" <<'EOF'
load-module module-native-protocol-unix auth-anonymous=1
load-module module-null-sink sink_name=testsink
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
printf '{"selectedModelName": "parakeet-tdt-0.6b-v3", "hasCompletedSetup": true}\n' \
  >"$work/config/sayl/defaults.json"

# The speech starts after a second: a null sink swallows the first moments of a stream.
espeak-ng -v en-us -s 150 -w "$work/spoken.wav" "Please write down this short sentence for me."
sox "$work/spoken.wav" "$work/speech.wav" pad 1.0 0.5

SAYL_LOG_STDERR=1 SAYL_LOG_LEVEL=debug "$sayl" >"$work/sayl.log" 2>&1 &
sayl_pid=$!
pids+=("$sayl_pid")
wait_for_log "Event tap started" 120 || fail "the hot key never became active"
# Start-up loads the selected model and the speech detector in the background.
wait_for_log "VAD system initialized" 120 || fail "the speech detector never loaded"

# Right Alt by its X key code: xdotool given the name may press both sides.
xdotool keydown 108
sleep 0.5
paplay --device=testsink "$work/speech.wav"
sleep 0.3
xdotool keyup 108
wait_for_log "Recording stats" 60 || fail "the recording never ended"
# Finished when the log has been quiet for three seconds.
for ((i = 0; i < 600; i++)); do
  before=$(stat -c %s "$work/sayl.log")
  sleep 3
  [[ $(stat -c %s "$work/sayl.log") == "$before" ]] && break
done
outcome=$(grep -E ":Dictation\]" "$work/sayl.log" | tail -n 1 | sed 's/^.*\] //')

# Per thread: "tid name nanoseconds wake-ups", the scheduler's own count of time on a CPU
# (schedstat) and of the times it went to sleep (voluntary context switches).
threads() {
  for task in /proc/"$sayl_pid"/task/*; do
    local name runtime switches
    name=$(tr ' ' '_' <"$task/comm")
    read -r runtime _ <"$task/schedstat"
    switches=$(awk '/^voluntary_ctxt_switches/ {print $2}' "$task/status")
    echo "${task##*/} $name $runtime $switches"
  done 2>/dev/null | sort
}
# The process's user + system time in clock ticks (/proc/<pid>/stat), every thread included.
process_ticks() { sed 's/^.*) //' /proc/"$sayl_pid"/stat | awk '{print $12 + $13}'; }

ticks_per_second=$(getconf CLK_TCK)
failed=0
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
  echo "$case: sayl CPU time over ${idle_seconds} s of idle after a dictation: ${seconds} s by" \
    "/proc/<pid>/stat (clock ticks), ${scheduler} s by the scheduler's count (goal: under ${goal} s)"
  awk -v s="$seconds" -v g="$goal" 'BEGIN {exit !(s < g)}' || failed=1
}

echo "dictation: $outcome"
main_window=$(xdotool search --onlyvisible --pid "$sayl_pid" --name '^Sayl$' | head -n 1)
[[ -n $main_window ]] || fail "the main window did not show"
# The user looks at the window and then leaves it alone: the measure starts when the application
# says its ambient motion stopped.
lines=$(wc -l <"$work/sayl.log")
xdotool windowactivate --sync "$main_window" mousemove --window "$main_window" 260 300
wait_for_log "ambient motion stops" 60 "$lines" || fail "the main window never stood still"
measure "shown" "$shown_goal"

# Closed through the window manager, as its close button does.
xdotool windowactivate --sync "$main_window" key alt+F4
for ((i = 0; i < 100; i++)); do
  [[ -z $(xdotool search --onlyvisible --pid "$sayl_pid" --name '^Sayl$') ]] && break
  sleep 0.1
done
[[ -z $(xdotool search --onlyvisible --pid "$sayl_pid" --name '^Sayl$') ]] ||
  fail "the main window did not close"
measure "hidden" "$hidden_goal"
exit "$failed"
