# Sourced by the scripts that run Wine programs, once WINEPREFIX is set (and scripts/arch.sh has
# chosen the Wine): the one way to start a prefix's server.
#
# The server runs in the foreground (-f), as a job of the calling script, in its session. One that
# makes itself a daemon leads a session of its own, so the first serial line (a pseudo-terminal)
# it opens for a program becomes its controlling terminal, and each end of such a line makes the
# kernel send it SIGHUP. This Wine's server answers SIGHUP by listing all its objects, which now
# and then crashes it; every program started after that runs under a new server.

# The socket through which a program started now reaches the prefix's server (this Wine looks in
# /run/user/UID/wine when that folder exists, else in the temp dir's folder that the prefix names).
# A program that finds no socket there (the folder removed, /run/user/UID made meanwhile) starts
# another server, and everything started later runs apart from the first.
socket_path() {
  local dir key
  key="server-$(stat -c %D "$WINEPREFIX")-$(printf %x "$(stat -c %i "$WINEPREFIX")")"
  if [ -d "/run/user/$(id -u)" ]; then dir="/run/user/$(id -u)/wine"
  else dir="${TMPDIR:-/tmp}/$(cat "$WINEPREFIX/wineserver" 2>/dev/null || true)"; fi
  echo "$dir/$key/socket"
}

# Whether the server job still runs (a zombie that the shell has not reaped yet does not).
server_alive() {
  local stat
  stat="$(cat "/proc/$SERVER_PID/stat" 2>/dev/null)" || return 1
  stat="${stat##*) }"
  [ "${stat%% *}" != Z ]
}
# Starts the prefix's persistent server with nothing of the caller's open, so that programs started
# later neither pay for it nor leave it holding the caller's pipes. Sets SERVER_PID; on failure
# returns 1 with the reason in SERVER_WHY. The server must be this job: one already running for the
# prefix makes it end at once, and its socket would then be another's.
server_start() {
  wineserver -f -p </dev/null >/dev/null 2>&1 &
  SERVER_PID=$!
  for _ in $(seq 100); do [ -S "$(socket_path)" ] && break; server_alive || break; sleep 0.1; done
  if ! server_alive; then
    wait "$SERVER_PID" && SERVER_WHY="" || SERVER_WHY=" with code $?"
    SERVER_WHY="the prefix's Wine server ended at its start$SERVER_WHY (is another server running for $WINEPREFIX?)"
    return 1
  fi
  [ -S "$(socket_path)" ] || { SERVER_WHY="the prefix's Wine server opened no socket within 10 s"; return 1; }
}
