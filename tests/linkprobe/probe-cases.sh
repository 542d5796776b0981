#!/bin/bash
# End-to-end cases of linkprobe: the real programs on loopback, bounded in
# time, their whole output compared byte for byte.
#   probe-cases.sh CASE PORT SERVER CLIENT PEER WINE_RUN
# SERVER, CLIENT, PEER: KIND:PATH of the linkprobe that serves, the linkprobe
# that connects and the scripted test peer; KIND is "wine" (a Windows program,
# started through WINE_RUN, writing CRLF line ends) or "native".
# Runs in a scratch folder of its own (the test's working folder).
set -u
case_name=$1 port=$2 SERVER=$3 CLIENT=$4 PEER=$5 WINE_RUN=$6
LIMIT=60          # seconds any one program may run
HOST=$(hostname)  # what the server binds to (it resolves to 127.0.0.1 here)
failures=0
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done' EXIT
rm -f ./*.out ./*.err

# CMD=(the command line that starts the program SPEC with the given arguments)
cmd() {
  local spec=$1; shift
  CMD=(timeout "$LIMIT")
  [ "${spec%%:*}" = wine ] && CMD+=("$WINE_RUN")
  CMD+=("${spec#*:}" "$@")
}

# bg NAME SPEC args...: starts a program in the background, output in NAME.out
bg() {
  local name=$1; shift
  cmd "$@"
  "${CMD[@]}" </dev/null >"$name.out" 2>"$name.err" &
  pids+=($!)
  eval "${name}_pid=$!"
}

# fg NAME SPEC args...: runs a program to its end; its status in NAME_rc
fg() {
  local name=$1; shift
  cmd "$@"
  "${CMD[@]}" </dev/null >"$name.out" 2>"$name.err"
  eval "${name}_rc=$?"
}

# finish NAME: waits for a background program; its status in NAME_rc
finish() {
  local pid_var="${1}_pid"
  wait "${!pid_var}"
  eval "${1}_rc=$?"
}

# await NAME PATTERN COUNT: until NAME.out has COUNT lines matching PATTERN,
# while the program still runs and within the time limit.
await() {
  local pid_var="${1}_pid" i
  for ((i = 0; i < LIMIT * 20; i++)); do
    [ "$(grep -c -- "$2" "$1.out" 2>/dev/null)" -ge "$3" ] && return 0
    kill -0 "${!pid_var}" 2>/dev/null || break
    sleep 0.05
  done
  echo "FAIL: $1 never printed $3 line(s) matching '$2'"
  failures=$((failures + 1))
  show "$1"
  return 1
}

show() {
  echo "--- $1.out:"; head -c 4000 "$1.out" | cat -A
  [ -s "$1.err" ] && { echo "--- $1.err:"; head -c 2000 "$1.err"; }
  [ "$1" = server ] && { echo "--- the host name resolves to:"; getent hosts "$HOST"; }
}

# expect NAME SPEC TEXT: NAME.out holds exactly TEXT (printf escapes), with
# CRLF line ends when SPEC is a Windows program.
expect() {
  printf "$3" >"$1.expected"
  if [ "${2%%:*}" = wine ]; then sed -i 's/$/\r/' "$1.expected"; fi
  if ! cmp -s "$1.expected" "$1.out"; then
    echo "FAIL: output of $1 differs; expected:"; cat -A "$1.expected"
    failures=$((failures + 1))
    show "$1"
  fi
}

# status NAME WANT: NAME_rc is WANT, and no sanitizer reported the program
# (its own status then is AV_SANITIZER_EXITCODE, its report on NAME.err).
status() {
  local rc_var="${1}_rc"
  if [ "${!rc_var}" != "$2" ]; then
    echo "FAIL: $1 ended with status ${!rc_var}, expected $2"
    failures=$((failures + 1))
  fi
  if { [ -n "${AV_SANITIZER_EXITCODE:-}" ] && [ "${!rc_var}" = "$AV_SANITIZER_EXITCODE" ]; } ||
     grep -qE 'ERROR: (Address|Leak)Sanitizer|WARNING: ThreadSanitizer|runtime error: ' "$1.err" 2>/dev/null; then
    echo "FAIL: a sanitizer reported $1:"; head -c 4000 "$1.err"
    failures=$((failures + 1))
  fi
}

# Peer output: line ends do not matter there.
expect_peer() {
  tr -d '\r' <peer.out >peer.txt
  if [ "$(cat peer.txt)" != "$1" ]; then
    echo "FAIL: the peer saw:"; cat -A peer.txt; echo "expected: $1"
    failures=$((failures + 1))
  fi
  status peer 0
}

USAGE='LinkProbe - A program for testing TCP connection\n\nUsage: linkprobe (C host [port] | S [port])\nwhere: C means client mode\n       S means server mode\n       host is the host to which the connection is to be made\n       port is the port on which the connection is to be made (3999 by default)\n\n'
FAREWELL='Thank you for using Bodgecraft!\n'
server_open() { echo "Openning connection [tcp,$HOST:$1,s,]...succeeded.\nReady to accept client connection.\n"; }
server_ok() { echo "$(server_open "$1")Receive test succeeded.\nSend test succeeded.\nShutting down connection...succeeded.\n$FAREWELL"; }
client_line() { echo "Openning connection [tcp,$1:$2,c,]..."; }
client_ok() { echo "$(client_line "$1" "$2")succeeded.\nConnection established.\nSend test succeeded.\nReceive test succeeded.\nShutting down connection...succeeded.\n$FAREWELL"; }

# exchange SERVER_ARGS CLIENT_ARGS: a server, and a client once it is ready.
exchange() {
  bg server "$SERVER" $1
  await server '^Ready to accept' 1 || return
  fg client "$CLIENT" $2
  finish server
  status server 0
  status client 0
}

case "$case_name" in
usage)
  # Each line: the arguments (one per field, "-" for an empty argument).
  while read -r -a args; do
    for i in "${!args[@]}"; do [ "${args[$i]}" = - ] && args[$i]=; done
    fg client "$CLIENT" "${args[@]}"
    echo "case: linkprobe ${args[*]}"
    status client 1
    expect client "$CLIENT" "$USAGE"
  done <<EOF

x
C
c
-
Z 127.0.0.1 $port
C 127.0.0.1 65536
C 127.0.0.1 -1
C 127.0.0.1 99999999999999999999
S 65536
S -7
EOF
  ;;
exchange)
  exchange "S $port" "C 127.0.0.1 $port"
  expect server "$SERVER" "$(server_ok "$port")"
  expect client "$CLIENT" "$(client_ok 127.0.0.1 "$port")"
  ;;
lower-case)
  # Lower-case modes, words whose first letter is the mode, a client that
  # names the server by host name.
  exchange "server $port" "c $HOST $port"
  expect server "$SERVER" "$(server_ok "$port")"
  expect client "$CLIENT" "$(client_ok "$HOST" "$port")"
  ;;
default-port)
  exchange "s" "C 127.0.0.1"
  expect server "$SERVER" "$(server_ok 3999)"
  expect client "$CLIENT" "$(client_ok 127.0.0.1 3999)"
  ;;
retry)
  # The client comes first and retries until the server is up.
  bg client "$CLIENT" C 127.0.0.1 "$port"
  await client '^Openning connection.*\.\.\.failed\.' 3 || exit 1
  bg server "$SERVER" S "$port"
  finish client
  finish server
  status client 0
  status server 0
  n=$(grep -c 'failed\.' client.out)
  expected="" failed_line="$(client_line 127.0.0.1 "$port")failed.\n"
  for ((i = 0; i < n; i++)); do expected+=$failed_line; done
  expect client "$CLIENT" "$expected$(client_ok 127.0.0.1 "$port")"
  expect server "$SERVER" "$(server_ok "$port")"
  ;;
split-to-server)
  # The client's greeting comes in three pieces.
  bg server "$SERVER" S "$port"
  await server '^Ready to accept' 1 || exit 1
  fg peer "$PEER" c "$port" w:How p w:dy p 'w:!\0' r:5
  finish server
  status server 0
  expect server "$SERVER" "$(server_ok "$port")"
  expect_peer 'read 5: Bye.\0'
  ;;
split-to-client)
  # The server's greeting comes in three pieces.
  bg peer "$PEER" s "$port" r:7 w:By p w:e. p 'w:\0'
  await peer '^ready' 1 || exit 1
  fg client "$CLIENT" C 127.0.0.1 "$port"
  finish peer
  status client 0
  expect client "$CLIENT" "$(client_ok 127.0.0.1 "$port")"
  expect_peer "$(printf 'ready\nread 7: Howdy!\\0')"
  ;;
client-leaves)
  # A client that sends part of its greeting and goes away.
  bg server "$SERVER" S "$port"
  await server '^Ready to accept' 1 || exit 1
  fg peer "$PEER" c "$port" w:Ho
  finish server
  status server 0
  expect server "$SERVER" "$(server_open "$port")Error while reading.\nShutting down connection...succeeded.\n$FAREWELL"
  expect_peer ''
  ;;
server-leaves)
  # A server that takes the greeting and closes without answering.
  bg peer "$PEER" s "$port" r:7
  await peer '^ready' 1 || exit 1
  fg client "$CLIENT" C 127.0.0.1 "$port"
  finish peer
  status client 0
  expect client "$CLIENT" "$(client_line 127.0.0.1 "$port")succeeded.\nConnection established.\nSend test succeeded.\nError while reading.\nShutting down connection...succeeded.\n$FAREWELL"
  expect_peer "$(printf 'ready\nread 7: Howdy!\\0')"
  ;;
*)
  echo "unknown case $case_name"; exit 2 ;;
esac

[ "$failures" = 0 ] && echo "PASS: $case_name" && exit 0
exit 1
