# Sourced by the scripts that run Wine programs: starts Xvfb when there is no display, exports
# DISPLAY and sets XVFB_PID (empty when a display was there); the caller stops it.
# xvfb_start WHAT starts one more server: its display in XVFB_NEW_DISPLAY (":N"), its pid in
# XVFB_NEW_PID. One that does not come up is named (WHAT) with what Xvfb said, and the call fails.
xvfb_start() {
  local fifo n log got=0 status said
  fifo="$(mktemp -u)"; mkfifo "$fifo"
  log="$(mktemp)"
  Xvfb -displayfd 6 -screen 0 1280x1024x24 -nolisten tcp 6>"$fifo" >/dev/null 2>"$log" </dev/null &
  XVFB_NEW_PID=$!
  # The display's number comes once it is up; an Xvfb that fails closes the pipe without one.
  read -r -t 30 n < "$fifo" || got=$?
  rm -f "$fifo"
  if [ "$got" -eq 0 ] && [ -n "$n" ]; then
    rm -f "$log"
    XVFB_NEW_DISPLAY=":$n"
    return 0
  fi
  if [ "$got" -le 128 ]; then
    for _ in $(seq 50); do kill -0 "$XVFB_NEW_PID" 2>/dev/null || break; sleep 0.1; done
  fi
  if kill -0 "$XVFB_NEW_PID" 2>/dev/null; then
    kill "$XVFB_NEW_PID" 2>/dev/null || true
    if [ "$got" -gt 128 ]; then status="gave no display number within 30 s"
    else status="closed its display pipe without a number"; fi
  else
    wait "$XVFB_NEW_PID" && status="ended" || status="ended with code $?"
  fi
  said="$(grep -v '^[[:space:]]*$' "$log" | tail -n 3 | tr '\n' ' ' || true)"
  rm -f "$log"
  echo "xvfb: the X display for $1 did not start: Xvfb $status${said:+: $said}" >&2
  return 1
}
XVFB_PID=""
if [ -z "${DISPLAY:-}" ]; then
  xvfb_start "the programs' windows"
  XVFB_PID=$XVFB_NEW_PID
  export DISPLAY="$XVFB_NEW_DISPLAY"
fi
