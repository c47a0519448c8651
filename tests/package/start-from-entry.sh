#!/usr/bin/env bash
# Starts the program of an unpacked package as its desktop entry says (the entry's Exec= in
# the folder of its Path=), with HOME as the user's home: start-from-entry.sh ROOT HOME. The
# entry names the installed program by its full path, which is taken inside ROOT; the PATH
# is left as it is, so an entry that relied on it would not start. The configuration and
# data folders follow from HOME.
set -euo pipefail
root=$1 home=$2
entry="$root/usr/share/applications/lorvak.desktop"
command=$(sed -n 's/^Exec=//p' "$entry")
folder=$(sed -n 's/^Path=//p' "$entry")
[[ $command == /* ]] || { echo "start-from-entry: Exec= does not name the program by its full path: $command" >&2; exit 1; }
cd "$root$folder"
# shellcheck disable=SC2086  # Exec= is a command line
exec env -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME="$home" $root$command
