#!/usr/bin/env bash
# Runs one journey of a new user through the real editor on an X server
# (under xvfb-run): journeys/<name>.sh defines journey_<name>, which drives
# the program with keys and clicks and checks what it writes.
#
#   run.sh NUV WM_CLOSE DATA OUT NAME
#
# A new journey is a file journeys/<name>.sh with its function, and its name
# in the journey list of apps/nuv/CMakeLists.txt.
set -uo pipefail
NUV=$1
WM_CLOSE=$2
DATA=$3
OUT=$4
JOURNEY=$5
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$OUT"
# shellcheck source=lib.sh
source "$here/lib.sh"
# shellcheck disable=SC1090
source "$here/$JOURNEY.sh"
"journey_${JOURNEY//-/_}"
note ok
