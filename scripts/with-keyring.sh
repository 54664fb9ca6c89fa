#!/usr/bin/env bash
# Runs a command inside a private D-Bus session with an unlocked Secret Service
# (gnome-keyring), so the secret store's tests talk to a real keyring without
# touching the user's own. Usage: scripts/with-keyring.sh <command> [args...]
set -euo pipefail
if [ -z "${PARVELO_IN_KEYRING_SESSION:-}" ]; then
  export PARVELO_IN_KEYRING_SESSION=1
  exec dbus-run-session -- "$0" "$@"
fi
# A throw-away keyring folder; the daemon reads XDG_DATA_HOME once at start.
keyring_home="$(mktemp -d)"
cleanup() {
  # Never "kill 0": that would signal our whole process group.
  if [ -n "${GNOME_KEYRING_PID:-}" ] && [ "$GNOME_KEYRING_PID" != 0 ]; then
    kill "$GNOME_KEYRING_PID" 2>/dev/null || true
  fi
  rm -rf "$keyring_home"
}
trap cleanup EXIT
mkdir -p "$keyring_home/data" "$keyring_home/run"
chmod 700 "$keyring_home/run"
eval "$(printf 'parvelo-test-keyring' | XDG_DATA_HOME="$keyring_home/data" XDG_RUNTIME_DIR="$keyring_home/run" \
  gnome-keyring-daemon --daemonize --unlock --components=secrets)"
export GNOME_KEYRING_CONTROL GNOME_KEYRING_PID PARVELO_KEYRING_AVAILABLE=1
"$@"
