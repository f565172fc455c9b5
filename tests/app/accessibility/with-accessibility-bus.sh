#!/usr/bin/env bash
# Runs a command on a desktop of its own with the accessibility bus that screen readers use:
# a private X server, session bus, accessibility bus and registry, all ended afterwards. The
# command gets DISPLAY, DBUS_SESSION_BUS_ADDRESS and XDG_RUNTIME_DIR, with Qt programs on
# that X server and their accessibility on (QT_LINUX_ACCESSIBILITY_ALWAYS_ON). Exits with
# the command's status, or 77 (skipped) with a message when the bus cannot be had here.
# Usage: with-accessibility-bus.sh COMMAND [ARGUMENT...]
set -uo pipefail
launcher=/usr/libexec/at-spi-bus-launcher
registry=/usr/libexec/at-spi2-registryd

skip() {
  echo "SKIPPED: $*" >&2
  exit 77
}

for tool in Xvfb dbus-daemon dbus-send "$launcher" "$registry"; do
  command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed (packages xvfb, dbus, at-spi2-core)"
done

work=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null
  done
  for pid in "${pids[@]}"; do
    wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT

# Polls a test for up to thirty seconds (a busy machine starts the servers slowly).
await() {
  local _
  for _ in $(seq 300); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
await test -s "$work/display" || skip "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=:$(head -n 1 "$work/display")

export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset AT_SPI_BUS_ADDRESS
bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1 --nopidfile 2>"$work/dbus.log") ||
  skip "the session bus did not start: $(cat "$work/dbus.log")"
export DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$bus")
pids+=("$(sed -n 2p <<<"$bus")")

"$launcher" --launch-immediately >"$work/launcher.log" 2>&1 &
pids+=($!)
# Asking for the address before the launcher owns its name would start a second launcher.
owns_bus_name() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q 'boolean true'
}
await owns_bus_name || skip "the accessibility bus launcher did not start: $(cat "$work/launcher.log")"
address=$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus \
  org.a11y.Bus.GetAddress 2>/dev/null | tr -d ' ')
[ -n "$address" ] || skip "the accessibility bus gave no address"
AT_SPI_BUS_ADDRESS=$address "$registry" >"$work/registry.log" 2>&1 &
pids+=($!)

export QT_QPA_PLATFORM=xcb
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
timeout 120 "$@"
