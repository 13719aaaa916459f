#!/usr/bin/env bash
# After a test run: fails when a process the run started is still running. Such a
# process carries the run's mark (MARK, "QX_TEST_RUN=<id>") in its environment, or
# runs a program of the build tree (TREE); other processes of the machine (other
# runs, other trees) are not looked at. The marked ones are ended.
# Usage: check-leftovers.sh MARK TREE
set -u
mark="$1"
tree="$(cd "$2" && pwd -P)"

leftovers() {
  {
    grep -lzxF -- "$mark" /proc/[0-9]*/environ 2>/dev/null
    find /proc/[0-9]*/exe -maxdepth 0 -lname "$tree/*" 2>/dev/null
  } | cut -d/ -f3 | grep -vx "$$" | sort -un
}

marked() { grep -qzxF -- "$mark" "/proc/$1/environ" 2>/dev/null; }

# Processes that are ending now get a moment.
for _ in $(seq 1 20); do
  left="$(leftovers)"
  [ -z "$left" ] && exit 0
  sleep 0.5
done
echo "Processes that the tests started are still running:" >&2
# shellcheck disable=SC2086
ps -o pid=,user=,args= -p $(echo $left | tr ' ' ',') >&2 || true
for pid in $left; do marked "$pid" && kill -TERM "$pid" 2>/dev/null; done
sleep 5
for pid in $left; do marked "$pid" && kill -KILL "$pid" 2>/dev/null; done
exit 1
