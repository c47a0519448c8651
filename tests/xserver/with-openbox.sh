#!/usr/bin/env bash
# Runs a command on the current X display with openbox managing its windows (the X-server tests
# activate windows through the window manager), then stops openbox.
set -euo pipefail
openbox >/dev/null 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null || true' EXIT
LORVAK_X_TESTS=1 "$@"
