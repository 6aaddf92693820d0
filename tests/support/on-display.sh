#!/usr/bin/env bash
# Runs a GUI test executable on an X server of its own:
#   on-display.sh <program> [arguments...]
# Each test gets its own Xvfb, so the simulated pointer and keyboard of tests
# that ctest runs in parallel never meet, and a developer's desktop is never
# touched.  The server picks a free display number itself (-displayfd), which
# avoids the race of two tests choosing the same one.  KIVORA_TEST_DISPLAY=:N
# runs the test on display :N instead (to watch it).
set -u
if [ -n "${KIVORA_TEST_DISPLAY:-}" ]; then
  DISPLAY=$KIVORA_TEST_DISPLAY exec "$@"
fi
if ! command -v Xvfb >/dev/null; then
  echo "on-display.sh: Xvfb is missing (scripts/install-deps installs it)" >&2
  exit 2
fi
work=$(mktemp -d /tmp/kivora-display-XXXXXX)
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$work"' EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/server.log" &
server=$!
for _ in $(seq 200); do
  [ -s "$work/display" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.05
done
number=$(tr -dc 0-9 <"$work/display")
if [ -z "$number" ]; then
  echo "on-display.sh: Xvfb did not start:" >&2
  cat "$work/server.log" >&2
  exit 2
fi
unset WAYLAND_DISPLAY
export DISPLAY=":$number" GDK_BACKEND=x11
"$@"
