#!/usr/bin/env bash
# Runs a GUI test executable on an X server of its own:
#   on-display.sh <program> [arguments...]
# Each test gets its own Xvfb, so the simulated pointer and keyboard of tests
# that ctest runs in parallel never meet, and a developer's desktop is never
# touched.  KIVORA_TEST_DISPLAY=:N runs the test on display :N instead (to
# watch it).
#
# The display number.  The server picks a free one itself (-displayfd): it
# binds the display's abstract socket, which only one process can hold, so
# two servers started at once never share a number, and nothing is chosen
# here from what lies in /tmp/.X11-unix (where a server that is still
# shutting down, or a stale socket, would mislead a guess).  The server
# writes the number once it accepts connections; this script reads it from a
# pipe, so the read returns then, or at the end of the pipe when the server
# died before, and never after a fixed wait.
#
# -noreset: an X server by default resets when its last client leaves, and a
# reset closes every connection that is still being set up.  A client that
# came and went early (a check of the window manager, a test's own short
# connection) then took down the connection of one that was still starting
# (openbox's "Failed to open the display" under load).  This server lives
# exactly as long as its one test, so it never needs a reset.
#
# KIVORA_TEST_SCREEN=<width>x<height> gives the server a screen of that size
# instead of 1280x1024, for the tests of small screens (a netbook's 1024x600,
# a VNC session of 800x600).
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
screen=${KIVORA_TEST_SCREEN:-1280x1024}
if [[ ! "$screen" =~ ^[0-9]+x[0-9]+$ ]]; then
  echo "on-display.sh: KIVORA_TEST_SCREEN=$screen is no <width>x<height>" >&2
  exit 2
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/kivora-display-XXXXXX") || exit 2
server= wm=
stop() {
  local pid
  # The window manager before its server, each waited for, so that
  # nothing of this test is left running.
  for pid in "$wm" "$server"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

mkfifo "$work/display" || exit 2
Xvfb -displayfd 3 -noreset -screen 0 "${screen}x24" -nolisten tcp 3>"$work/display" 2>"$work/server.log" &
server=$!
number=
read -r number <"$work/display"
if [[ ! "$number" =~ ^[0-9]+$ ]]; then
  echo "on-display.sh: Xvfb did not start:" >&2
  cat "$work/server.log" >&2
  exit 2
fi
unset WAYLAND_DISPLAY
export DISPLAY=":$number" GDK_BACKEND=x11
case "${KIVORA_TEST_WM:-}" in
  "") ;;
  openbox)
    if ! command -v openbox >/dev/null || ! command -v xprop >/dev/null; then
      echo "on-display.sh: openbox or xprop is missing (scripts/install-deps installs them)" >&2
      exit 2
    fi
    # openbox runs its --startup command once it has taken the screen; that
    # command checks what every client checks, the window manager's name on
    # the root window (_NET_SUPPORTING_WM_CHECK), and writes it into a pipe.
    # A shell around openbox writes "ended" into the same pipe when openbox
    # exits, so the wait below ends at whichever comes first, never after a
    # fixed time.  The pipe is held open for reading and writing here, so no
    # writer ever waits for a reader.
    mkfifo "$work/wm-state" || exit 2
    exec {state}<>"$work/wm-state"
    # A configuration of its own (none of the user's), no session manager.
    mkdir -p "$work/config/openbox"
    (
      XDG_CONFIG_HOME="$work/config" KIVORA_WM_STATE="$work/wm-state" openbox --sm-disable \
        --startup "sh -c 'exec xprop -root _NET_SUPPORTING_WM_CHECK >\"\$KIVORA_WM_STATE\" 2>&1'" \
        >"$work/wm.log" 2>&1 &
      openbox=$!
      trap 'kill "$openbox" 2>/dev/null; wait "$openbox"; exit' TERM
      wait "$openbox"
      echo "ended $?"
    ) >&$state &
    wm=$!
    line=
    read -r line <&$state
    case $line in
      *"window id"*) ;;
      *)
        echo "on-display.sh: openbox did not start (${line:-nothing said}):" >&2
        cat "$work/wm.log" >&2
        exit 2
        ;;
    esac
    exec {state}>&-
    ;;
  *)
    echo "on-display.sh: unknown window manager KIVORA_TEST_WM=$KIVORA_TEST_WM (only openbox)" >&2
    exit 2
    ;;
esac
"$@"
