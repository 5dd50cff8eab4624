#!/bin/sh
# Makes the feedback sounds of every theme: short synthesized tones, one WAV per theme and
# sound (resources/sounds/<theme>/<theme>-<sound>.wav; 24 kHz mono 16-bit). Run from anywhere;
# needs sox. The files are committed, so this runs only when a sound is changed.
set -eu

out="$(cd "$(dirname "$0")/../.." && pwd)/resources/sounds"
rate=24000

# make <theme> <sound> <sox effects...>: a tone from sox's synthesizer, with a short fade so
# that it neither clicks at the start nor stops abruptly.
make() {
  theme=$1 sound=$2
  shift 2
  mkdir -p "$out/$theme"
  sox -q -n -r "$rate" -c 1 -b 16 "$out/$theme/$theme-$sound.wav" "$@"
}

# felt: soft sines, a rising pair to start, falling to stop.
make felt start synth 0.2 sine 523.25-783.99 fade q 0.005 0.2 0.08 vol 0.5
make felt stop synth 0.2 sine 783.99-523.25 fade q 0.005 0.2 0.08 vol 0.5
make felt paste synth 0.08 sine 1046.5 fade q 0.003 0.08 0.05 vol 0.4
make felt cancel synth 0.22 sine 392-261.63 fade q 0.005 0.22 0.1 vol 0.45
make felt lock synth 0.25 sine 659.25 sine 987.77 remix - fade q 0.005 0.25 0.15 vol 0.4

# wood: plucked tones, dry and short.
make wood start synth 0.16 pluck G4 fade 0 0.16 0.1 vol 0.7
make wood stop synth 0.16 pluck D4 fade 0 0.16 0.1 vol 0.7
make wood paste synth 0.1 pluck C5 fade 0 0.1 0.07 vol 0.6
make wood cancel synth 0.2 pluck A3 fade 0 0.2 0.12 vol 0.7
make wood lock synth 0.2 pluck E5 fade 0 0.2 0.12 vol 0.6

# pop: very short sine sweeps.
make pop start synth 0.07 sine 300-900 fade q 0.002 0.07 0.03 vol 0.6
make pop stop synth 0.07 sine 900-300 fade q 0.002 0.07 0.03 vol 0.6
make pop paste synth 0.05 sine 1200-1600 fade q 0.002 0.05 0.02 vol 0.5
make pop cancel synth 0.09 sine 500-200 fade q 0.002 0.09 0.04 vol 0.6
make pop lock synth 0.08 sine 700-1400 fade q 0.002 0.08 0.03 vol 0.5

# shutter: filtered noise bursts, like a camera's click.
make shutter start synth 0.06 pinknoise vol 0.5 highpass 2000 fade q 0.001 0.06 0.04
make shutter stop synth 0.08 pinknoise vol 0.5 bandpass 1500 800 fade q 0.001 0.08 0.05
make shutter paste synth 0.04 whitenoise vol 0.35 highpass 3000 fade q 0.001 0.04 0.03
make shutter cancel synth 0.12 brownnoise vol 0.6 lowpass 800 fade q 0.001 0.12 0.08
make shutter lock synth 0.05 pinknoise vol 0.5 bandpass 2500 500 fade q 0.001 0.05 0.03

# chime: bell-like tones with a long decay.
make chime start synth 0.5 sine 880 sine 1320 sine 1760 remix - fade q 0.002 0.5 0.45 vol 0.35
make chime stop synth 0.5 sine 660 sine 990 sine 1320 remix - fade q 0.002 0.5 0.45 vol 0.35
make chime paste synth 0.3 sine 1318.5 sine 1977.5 remix - fade q 0.002 0.3 0.27 vol 0.3
make chime cancel synth 0.5 sine 440 sine 660 remix - fade q 0.002 0.5 0.45 vol 0.35
make chime lock synth 0.45 sine 1046.5 sine 1568 remix - fade q 0.002 0.45 0.4 vol 0.3
