#!/usr/bin/env bash
# corvane and Postfix side by side on the same load: smtp-source (from the
# postfix package) sends N messages of 4 KiB, each to a new recipient among N
# accounts (a new mailbox per message), over 1, 8 and 32 sessions, with a new
# connection per message and over persistent sessions. Each run starts on an
# emptied store; every row runs corvane, Postfix as shipped and Postfix tuned
# (in_flow_delay 0, destination concurrency 100) one after the other, `runs`
# times. Prints per run and per row (medians, min-max) the rates, the ratio
# corvane/Postfix, CPU per message and device flushes per message.
#
#   smtp/bench/run-side-by-side.sh [build-dir] [--messages=N] [--runs=N]
#       [--modes="connect persistent"] [sessions...]
#
# No run's files are deleted before the whole comparison ends: each run's store
# is moved aside and a fresh one made. On ext4 without a journal, creating a
# file skips every inode freed in the last minute (reading its inode block to
# find out), so deleting a run's 60,000-100,000 files right before the next
# run would charge the next run for the last one's clean-up, the server that
# keeps a domain's mailboxes in one directory most. A run leaves about 0.85 GB
# and 100,000-300,000 inodes; when less than 4 GB stay free, the oldest stores
# kept aside are deleted before the next run.
#
# Installs Postfix from Debian for this benchmark when it is missing (never as a
# running system service: its start is refused while it installs, and it is
# disabled). Postfix runs as a private instance (its own configuration, queue
# and store under TMPDIR, the same disk as corvane's files) on 127.0.0.1:2526
# inside the benchmark's own network namespace, delivering to virtual maildirs
# "<domain>/<user>/", and is stopped after each run. Its rate counts until the
# last message is in its mailbox (corvane stores each before its 250).
set -euo pipefail
shopt -s inherit_errexit
here="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$here/build}"
shift || true
messages=20000
runs=5
modes="connect persistent"
sessions=()
for arg in "$@"; do
  case "$arg" in
    --messages=*) messages="${arg#*=}" ;;
    --runs=*) runs="${arg#*=}" ;;
    --modes=*) modes="${arg#*=}" ;;
    *) sessions+=("$arg") ;;
  esac
done
[ ${#sessions[@]} -gt 0 ] || sessions=(1 8 32)

install_postfix() {
  if [ -x /usr/sbin/postfix ] && [ -x /usr/sbin/smtp-source ]; then return; fi
  echo "installing postfix for the benchmark" >&2
  echo "postfix postfix/main_mailer_type select No configuration" | debconf-set-selections
  local policy=/usr/sbin/policy-rc.d made_policy=""
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' >"$policy" && chmod 755 "$policy" && made_policy=1
  fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends postfix >&2
  [ -z "$made_policy" ] || rm -f "$policy"
  if command -v systemctl >/dev/null; then systemctl disable --quiet postfix 2>/dev/null || true; fi
}

if [ -z "${OSTRANE_SIDE_BY_SIDE_INSIDE:-}" ]; then
  install_postfix
  cmake --build "$build" --target smtp_bench >/dev/null
  OSTRANE_SIDE_BY_SIDE_INSIDE=1 exec "$here/testing/netns-run.sh" "$0" "$build" "$@"
fi

port=2526
work="$(mktemp -d "${TMPDIR:-/tmp}/side-by-side.XXXXXX")"
chmod 755 "$work"  # Postfix's daemons run as its own user
trap 'postfix -c "$work/etc" stop >/dev/null 2>&1 || true; [ -n "${OSTRANE_SIDE_BY_SIDE_KEEP:-}" ] || rm -rf "$work"' EXIT
device="$(basename "$(df --output=source "$work" | tail -1)")"

# Device cache flushes completed so far (every writer of the disk counts).
flushes() { awk -v d="$device" '$3 == d { print $19 }' /proc/diskstats; }
now() { date +%s.%N; }

# Deletes the oldest stores kept aside (Postfix's and corvane's) while less
# than 4 GB are free on the store's file system.
make_room() {
  while [ "$(df --output=avail -k "$work" | tail -1)" -lt $((4 * 1024 * 1024)) ]; do
    local oldest
    oldest="$(ls -1dtr "$work"/used/* "$work"/*.kept 2>/dev/null | head -1 || true)"
    [ -n "$oldest" ] || break
    rm -rf "$oldest"
  done
}

# The private Postfix instance: Debian's master.cf and defaults, then only what
# this load needs; `tuned` adds the two settings the tuned rows change.
setup_postfix() {
  local tuned="$1"
  rm -rf "$work/etc" "$work/queue" "$work/data"
  make_room
  if [ -e "$work/store" ]; then
    mkdir -p "$work/used"
    mv "$work/store" "$(mktemp -d "$work/used/store.XXXXXX")/"
  fi
  mkdir -p "$work/etc" "$work/queue" "$work/data" "$work/store"
  cp /etc/postfix/master.cf "$work/etc/master.cf"
  cp /etc/postfix/dynamicmaps.cf "$work/etc/" 2>/dev/null || true
  : >"$work/etc/main.cf"
  local pc=(postconf -c "$work/etc")
  "${pc[@]}" -e compatibility_level=3.6 queue_directory="$work/queue" data_directory="$work/data" \
    mail_owner=postfix setgid_group=postdrop myhostname=bench.test mydestination= \
    inet_interfaces=127.0.0.1 inet_protocols=ipv4 mynetworks=127.0.0.0/8 smtpd_banner='$myhostname ESMTP' \
    maillog_file_prefixes="$work" maillog_file="$work/postfix.log" alias_maps= alias_database= \
    virtual_mailbox_domains=example.test virtual_mailbox_base="$work/store" \
    virtual_mailbox_maps="hash:$work/etc/vmailbox" \
    virtual_uid_maps="static:$(id -u postfix)" virtual_gid_maps="static:$(id -g postfix)"
  if [ "$tuned" = tuned ]; then
    "${pc[@]}" -e in_flow_delay=0s default_destination_concurrency_limit=100 virtual_destination_concurrency_limit=100
  fi
  # The listener on the benchmark's port; no service chrooted (the private
  # queue holds none of the files a chroot needs).
  "${pc[@]}" -M# smtp/inet
  "${pc[@]}" -M "127.0.0.1:$port/inet=127.0.0.1:$port inet n - n - - smtpd"
  "${pc[@]}" -F '*/*/chroot = n'
  seq 1 "$messages" | awk '{ print $1 "user@example.test example.test/" $1 "user/" }' >"$work/etc/vmailbox"
  postmap -c "$work/etc" "hash:$work/etc/vmailbox"
  chown postfix:postfix "$work/store" "$work/data"
  postfix -c "$work/etc" set-permissions >/dev/null 2>&1 || true
  postfix -c "$work/etc" check >/dev/null
}

# One Postfix run: prints "rate cpu_us_per_msg flushes_per_msg".
run_postfix() {
  local tuned="$1" count="$2" persistent="$3"
  setup_postfix "$tuned"
  postfix -c "$work/etc" start >/dev/null
  for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.1
  done
  local master
  master="$(head -1 "$work/queue/pid/master.pid" | tr -d ' ')"
  local cpu0 f0 t0 t1 f1
  cpu0="$(tree_cpu "$master")"
  f0="$(flushes)"
  t0="$(now)"
  smtp-source -s "$count" -m "$messages" -l 3900 -N -t user@example.test -f bench@sender.test -M bench.test \
    ${persistent:+-d} "127.0.0.1:$port"
  # Done when the queue holds no message any more.
  while [ -n "$(find "$work/queue/incoming" "$work/queue/active" "$work/queue/maildrop" -type f -print -quit)" ]; do
    sleep 0.01
  done
  t1="$(now)"
  f1="$(flushes)"
  local cpu1 delivered
  cpu1="$(tree_cpu "$master")"
  postfix -c "$work/etc" stop >/dev/null 2>&1
  while kill -0 "$master" 2>/dev/null; do sleep 0.05; done
  delivered="$(find "$work/store" -path '*/new/*' -type f | wc -l)"
  if [ "$delivered" -ne "$messages" ]; then
    echo "postfix delivered $delivered of $messages (see $work/postfix.log)" >&2
  fi
  awk -v n="$delivered" -v t="$(echo "$t1 - $t0" | bc)" -v c="$((cpu1 - cpu0))" -v f="$((f1 - f0))" \
    'BEGIN { printf "%.0f %.0f %.2f\n", n / t, c / n, f / n }'
}

# CPU time in microseconds of a process and its live children, with the
# children it already reaped.
tree_cpu() {
  local pid="$1" tck total=0
  tck="$(getconf CLK_TCK)"
  for stat in /proc/[0-9]*/stat; do
    read -r line <"$stat" 2>/dev/null || continue
    local rest="${line##*) }"
    local fields=($rest)
    if [ "${stat#/proc/}" = "$pid/stat" ]; then
      total=$((total + fields[11] + fields[12] + fields[13] + fields[14]))
    elif [ "${fields[1]}" = "$pid" ]; then
      total=$((total + fields[11] + fields[12]))
    fi
  done
  echo $((total * 1000000 / tck))
}

# One corvane run: prints "rate cpu_us_per_msg flushes_per_msg".
run_corvane() {
  local count="$1" persistent="$2" line connect=--connect-per-message
  [ -z "$persistent" ] || connect=""
  make_room
  line="$(TMPDIR="$work" "$build/tests/smtp_bench" --smtp-source --messages="$messages" --accounts="$messages" \
    --keep-files $connect "$count" | grep 'sessions:')"
  echo "$line" | sed -E 's/.*= ([0-9]+) msg\/s, server CPU ([0-9]+) us\/msg, device flushes ([0-9.]+)\/msg/\1 \2 \3/'
}

# Median and min-max of the numbers on stdin.
summary() {
  sort -g | awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
    printf "%s (%s-%s)", m, v[1], v[NR] }'
}

echo "load: $messages messages of 4 KiB per run from smtp-source, a new recipient and mailbox each, $runs runs per row; store on $device"
echo "rates in msg/s; cpu in us/msg; flushes: device cache flushes per message (all writers of $device)"
for mode in $modes; do
  persistent=""
  [ "$mode" = persistent ] && persistent=1
  for count in "${sessions[@]}"; do
    rows="$work/rows"
    : >"$rows"
    for run in $(seq "$runs"); do
      c="$(run_corvane "$count" "$persistent")"
      s="$(run_postfix shipped "$count" "$persistent")"
      t="$(run_postfix tuned "$count" "$persistent")"
      echo "$c $s $t" >>"$rows"
      echo "  $mode $count run $run: corvane $c | postfix shipped $s | tuned $t" >&2
    done
    col() { awk -v i="$1" '{ print $i }' "$rows" | summary; }
    ratio() { awk -v a="$1" -v b="$2" '{ printf "%.2f\n", $a / $b }' "$rows" | summary; }
    printf '%-10s %2s sessions: corvane %s msg/s, cpu %s, flushes %s\n' "$mode" "$count" "$(col 1)" "$(col 2)" "$(col 3)"
    printf '%-10s %2s sessions: postfix shipped %s msg/s, cpu %s, flushes %s; ratio %s\n' "$mode" "$count" \
      "$(col 4)" "$(col 5)" "$(col 6)" "$(ratio 1 4)"
    printf '%-10s %2s sessions: postfix tuned %s msg/s, cpu %s, flushes %s; ratio %s\n' "$mode" "$count" \
      "$(col 7)" "$(col 8)" "$(col 9)" "$(ratio 1 7)"
  done
done
