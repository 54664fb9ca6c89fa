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
export GNOME_KEYRING_CONTROL GNOME_KEYRING_PID

# The daemon returns before its child has claimed the Secret Service's name on
# the bus and unlocked the login keyring. A client that calls in that moment
# makes D-Bus start a second, locked daemon from the service file, and every
# write then waits on an unlock prompt that nobody can answer. So the command
# starts only once the name is owned and the default collection is unlocked.
bus_call() {
  dbus-send --session --print-reply=literal "$@" 2>/dev/null || true
}
keyring_ready() {
  case "$(bus_call --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets)" in
    *true*) ;;
    *) return 1 ;;
  esac
  local collection
  collection="$(bus_call --dest=org.freedesktop.secrets /org/freedesktop/secrets \
      org.freedesktop.Secret.Service.ReadAlias string:default | tr -d '[:space:]')"
  case "$collection" in
    /org/freedesktop/secrets/collection/*) ;;
    *) return 1 ;;
  esac
  case "$(bus_call --dest=org.freedesktop.secrets "$collection" \
      org.freedesktop.DBus.Properties.Get \
      string:org.freedesktop.Secret.Collection string:Locked)" in
    *false*) return 0 ;;
    *) return 1 ;;
  esac
}
deadline=$((SECONDS + 30))
until keyring_ready; do
  if [ "$SECONDS" -ge "$deadline" ]; then
    echo "with-keyring: the Secret Service did not come up unlocked within 30 s" >&2
    exit 1
  fi
  sleep 0.05
done
export PARVELO_KEYRING_AVAILABLE=1
"$@"
