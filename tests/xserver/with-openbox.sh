#!/usr/bin/env bash
# Runs a command on the current X display with openbox managing its windows (the X-server tests
# activate windows through the window manager), then stops openbox.
set -euo pipefail
openbox >/dev/null 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null || true' EXIT
# Windows mapped before openbox manages the screen may stay unframed and unexposed for a while.
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
LORVAK_X_TESTS=1 "$@"
