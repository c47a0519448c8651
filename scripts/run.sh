#!/usr/bin/env bash
# Builds the program and starts it; the description file is read from the working directory.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" build
cd "$root/sample"
exec "$root/build/src/shell/lorvak"
