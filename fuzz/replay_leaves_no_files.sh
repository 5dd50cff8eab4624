#!/bin/sh
# Runs a harness's replay (the command given) with a temporary folder of its own, and fails when
# the replay leaves anything there: a harness's scratch files go when its process ends.
#
#   replay_leaves_no_files.sh build/default/fuzz/<harness>_replay fuzz/corpus/<harness>
tmp=$(mktemp -d "${TMPDIR:-/tmp}/sayl-fuzz-replay-XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT
TMPDIR=$tmp "$@" || exit
left=$(ls -A "$tmp")
if [ -n "$left" ]; then
  echo "The replay left in its temporary folder:" $left
  exit 1
fi
