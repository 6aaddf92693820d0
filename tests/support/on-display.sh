#!/usr/bin/env bash
# Runs a GUI test executable on an X server of its own:
#   on-display.sh <program> [arguments...]
# Each test gets its own Xvfb, so the simulated pointer and keyboard of tests
# that ctest runs in parallel never meet, and a developer's desktop is never
# touched.  The server picks a free display number itself (-displayfd), which
# avoids the race of two tests choosing the same one.  KIVORA_TEST_DISPLAY=:N
# runs the test on display :N instead (to watch it).
#
# KIVORA_TEST_WM=openbox starts openbox on the server before the test and
# waits until it manages the screen, so that the test sees what every user
# sees: a window manager that moves, frames and resizes the windows after they
# are shown.  The test finds the same name in its environment.
set -u
if [ -n "${KIVORA_TEST_DISPLAY:-}" ]; then
  DISPLAY=$KIVORA_TEST_DISPLAY exec "$@"
fi
if ! command -v Xvfb >/dev/null; then
  echo "on-display.sh: Xvfb is missing (scripts/install-deps installs it)" >&2
  exit 2
fi
work=$(mktemp -d /tmp/kivora-display-XXXXXX)
wm=
trap '[ -n "$wm" ] && kill "$wm" 2>/dev/null && wait "$wm" 2>/dev/null
      kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$work"' EXIT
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
case "${KIVORA_TEST_WM:-}" in
  "") ;;
  openbox)
    if ! command -v openbox >/dev/null; then
      echo "on-display.sh: openbox is missing (scripts/install-deps installs it)" >&2
      exit 2
    fi
    # A configuration of its own (none of the user's), no session manager.
    mkdir -p "$work/config/openbox"
    XDG_CONFIG_HOME="$work/config" openbox --sm-disable >"$work/wm.log" 2>&1 &
    wm=$!
    # openbox names itself on the root window once it manages the screen.
    managed=0
    for _ in $(seq 200); do
      if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
        managed=1
        break
      fi
      kill -0 "$wm" 2>/dev/null || break
      sleep 0.05
    done
    if [ $managed -eq 0 ]; then
      echo "on-display.sh: openbox did not start:" >&2
      cat "$work/wm.log" >&2
      exit 2
    fi
    ;;
  *)
    echo "on-display.sh: unknown window manager KIVORA_TEST_WM=$KIVORA_TEST_WM (only openbox)" >&2
    exit 2
    ;;
esac
"$@"
