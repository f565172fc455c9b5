#!/usr/bin/env bash
# Attacks on the built programs, as a hostile or careless user makes them:
# writers killed with SIGKILL at random moments, creates killed half-way,
# libraries planted where the engine is looked for, full disks. Each attack
# prints its tries, how many the tables survived and what was lost; any loss
# fails the run. Attacks that need what the machine lacks (root, a loop
# device) say so and are skipped. The fuzzers run after, through
# scripts/test-fuzz.sh. Usage: test-attacks.sh [build folder]
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin=${1:-$root/build}/bin
work=$(mktemp -d)
mounted=()
cleanup() {
  for point in "${mounted[@]}"; do umount "$point" 2>/dev/null; done
  [ -n "${other_user:-}" ] && userdel "$other_user" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failed=0
report() { # what tries survived lost
  echo "attack: $1: tries $2, survived $3, lost $4"
  [ "$4" -eq 0 ] && [ "$2" -eq "$3" ] || failed=1
}
columns="Name VARCHAR(30), Kolvo INTEGER"
random_ms() { echo "0.$(printf '%03d' $((RANDOM % $1 + $2)))"; }

# A writer posting inserts and modifies, killed at a random moment; every
# post it reported stands in a whole table afterwards.
crash_loop() {
  local dir=$work/crash kills=60 survived=0 lost=0
  mkdir -p "$dir"
  "$bin/dbengine" create "$dir" W.DB "$columns" >/dev/null || { report "crash loop" 1 0 1; return; }
  for ((k = 1; k <= kills; k++)); do
    "$bin/table_writer" "$dir" W.DB posts "w$k" >"$dir/log" 2>&1 &
    local writer=$!
    sleep "$(random_ms 250 20)"
    kill -KILL "$writer" 2>/dev/null
    wait "$writer" 2>/dev/null
    if "$bin/table_check" "$dir/W.DB" W "w$k" "$dir/log" >"$dir/check"; then
      survived=$((survived + 1))
    else
      lost=$((lost + 1))
      echo "  kill $k: $(head -3 "$dir/check")"
    fi
  done
  report "SIGKILL of a writer ($(cut -d' ' -f2 "$dir/check") records at the end)" "$kills" "$survived" "$lost"
}

# A create killed half-way leaves nothing that keeps the table from being
# made again, and never a file under its name that is no whole table.
create_kills() {
  local dir=$work/create rounds=60 survived=0 lost=0
  mkdir -p "$dir"
  for ((r = 1; r <= rounds; r++)); do
    "$bin/dbengine" create "$dir" "C$r.DB" "$columns" --index Name=Name >/dev/null 2>&1 &
    local creator=$!
    sleep "0.00$((RANDOM % 9))"
    kill -KILL "$creator" 2>/dev/null
    wait "$creator" 2>/dev/null
    "$bin/dbengine" create "$dir" "C$r.DB" "$columns" >/dev/null 2>&1
    if "$bin/dbengine" describe "$dir" "C$r.DB" >/dev/null 2>&1; then
      survived=$((survived + 1))
    else
      lost=$((lost + 1))
      echo "  round $r: C$r.DB is no table and cannot be made again"
    fi
  done
  report "SIGKILL of create" "$rounds" "$survived" "$lost"
}

# Libraries planted where the engine is looked for, each marking when its
# code runs; the admin command must load the real engine or none.
planted_libraries() {
  local dir=$work/planted tries=0 survived=0
  local planted=$bin/libplanted_engine.so marker=$work/planted/marker
  mkdir -p "$dir/shared" "$dir/program"
  chmod 0777 "$dir/shared"
  cp "$bin/dbengine" "$dir/program/dbengine"
  try() { # what working-directory command...
    local what=$1 cwd=$2
    shift 2
    rm -f "$marker"
    (cd "$cwd" && SKLAD_PLANTED_MARKER=$marker DBENGINE_CONFIG=$dir/aliases "$@" >/dev/null 2>&1)
    tries=$((tries + 1))
    if [ -e "$marker" ]; then
      echo "  planted library ran: $what"
    else
      survived=$((survived + 1))
    fi
  }
  : >"$dir/aliases"
  install -m 0666 "$planted" "$dir/shared/libdbengine.so"
  try "working directory, file writable by all" "$dir/shared" "$bin/dbengine" alias --list
  install -m 0644 "$planted" "$dir/shared/libdbengine.so"
  try "working directory writable by all" "$dir/shared" "$bin/dbengine" alias --list
  try "empty element of LD_LIBRARY_PATH" "$dir/shared" env LD_LIBRARY_PATH=/nonexistent: "$bin/dbengine" alias --list
  try "relative element of LD_LIBRARY_PATH" "$dir" env LD_LIBRARY_PATH=shared "$bin/dbengine" alias --list
  try "a copied program" "$dir/shared" "$dir/program/dbengine" alias --list
  ln -sf "$dir/shared/libdbengine.so" "$dir/program/libdbengine.so"
  try "a link beside a copied program into a directory writable by all" "$dir" "$dir/program/dbengine" alias --list
  rm -f "$dir/program/libdbengine.so"
  if [ "$(id -u)" -eq 0 ] && command -v useradd >/dev/null; then
    other_user=sklad-attack-$$
    if useradd --no-create-home --shell /usr/sbin/nologin "$other_user" 2>/dev/null; then
      mkdir -p "$dir/owned"
      install -m 0644 -o "$other_user" "$planted" "$dir/owned/libdbengine.so"
      try "file of another user" "$dir/owned" "$bin/dbengine" alias --list
      chown "$other_user" "$dir/owned"
      install -m 0644 "$planted" "$dir/owned/libdbengine.so"
      try "directory of another user" "$dir/owned" "$bin/dbengine" alias --list
      userdel "$other_user" && other_user=
    fi
  else
    echo "attack: planted libraries of another user skipped: making a second user needs root and useradd"
  fi
  report "planted libraries" "$tries" "$survived" "$((tries - survived))"
}

# Posts until the disk is full: every reported post is there, nothing dies
# of SIGBUS, the table still opens for reading and the failure says the disk
# is full.
full_disk() { # what mount-point
  local what=$1 dir=$2 tries=0 survived=0 lost=0
  "$bin/dbengine" create "$dir" W.DB "$columns" >/dev/null || { report "$what" 1 0 1; return; }
  for ((w = 1; w <= 3; w++)); do
    tries=$((tries + 1))
    timeout 120 "$bin/table_writer" "$dir" W.DB posts "f$w" >"$work/full.log" 2>&1
    local status=$?
    if [ "$status" -ge 128 ] || ! "$bin/table_check" "$dir/W.DB" W "f$w" "$work/full.log" >"$work/full.check"; then
      lost=$((lost + 1))
      echo "  writer $w: exit $status, $(head -2 "$work/full.check" 2>/dev/null)"
      continue
    fi
    # Fill what room is left, then open again while the disk is full.
    dd if=/dev/zero of="$dir/filler$w" bs=1k 2>/dev/null
    "$bin/dbengine" describe "$dir" W.DB >/dev/null 2>&1
    local described=$?
    local err
    err=$(printf 'Name,Kolvo\nx,1\n' | "$bin/dbengine" import "$dir" W.DB /dev/stdin 2>&1 >/dev/null)
    local imported=$?
    rm -f "$dir/filler$w"
    if [ "$described" -ne 0 ] || [ "$imported" -ge 128 ] || [[ "$err" != *"disk"*"full"* && "$imported" -ne 0 ]]; then
      lost=$((lost + 1))
      echo "  writer $w: describe on the full disk exit $described; import exit $imported: $err"
    else
      survived=$((survived + 1))
    fi
  done
  report "$what" "$tries" "$survived" "$lost"
}

full_disks() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "attack: full disks skipped: mounting a small file system needs root"
    return
  fi
  mkdir -p "$work/ext4" "$work/tmpfs"
  truncate -s 6M "$work/ext4.img"
  if mkfs.ext4 -q -b 1024 "$work/ext4.img" 2>/dev/null && mount -o loop "$work/ext4.img" "$work/ext4" 2>/dev/null; then
    mounted+=("$work/ext4")
    # The index SQLite maps must have all its blocks: a hole in it on a full
    # disk is the SIGBUS.
    "$bin/dbengine" create "$work/ext4" S.DB "$columns" >/dev/null
    # A record for the lock holder to lock, so that it holds the table open for its second.
    printf 'Name,Kolvo\nA,1\n' | "$bin/dbengine" --quiet import "$work/ext4" S.DB - >/dev/null
    (sleep 1 | "$bin/lock_holder" "$work/ext4" S.DB - 1 >/dev/null 2>&1 &)
    sleep 0.3
    local blocks size
    read -r blocks size < <(stat -c '%b %s' "$work/ext4/S.DB-shm" 2>/dev/null || echo "0 1")
    [ $((blocks * 512)) -ge "$size" ] && report "shared-memory index fully allocated on 1 KiB blocks" 1 1 0 ||
      report "shared-memory index fully allocated on 1 KiB blocks ($((blocks * 512)) of $size bytes)" 1 0 1
    sleep 1
    rm -f "$work/ext4"/S.DB*
    full_disk "full 1 KiB-block ext4" "$work/ext4"
  else
    echo "attack: full 1 KiB-block ext4 skipped: no loop device can be mounted here"
  fi
  if mount -t tmpfs -o size=2m tmpfs "$work/tmpfs" 2>/dev/null; then
    mounted+=("$work/tmpfs")
    full_disk "full tmpfs" "$work/tmpfs"
  else
    echo "attack: full tmpfs skipped: tmpfs cannot be mounted here"
  fi
}

crash_loop
create_kills
planted_libraries
full_disks
bash "$root/scripts/test-fuzz.sh" || failed=1
if [ "$failed" -ne 0 ]; then
  echo "Attacks: some were not survived." >&2
  exit 1
fi
echo "Attacks: all survived."
