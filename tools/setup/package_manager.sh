# shellcheck shell=bash
# Sourced by the set-up scripts (through download.sh). Another package manager at work (an apt or
# dpkg run in another terminal, the desktop's software updates, unattended-upgrades) holds the
# locks of dpkg and apt: set-up waits for it to finish rather than fail, says so while it waits,
# and never takes a package that such a run left with its triggers still to run for a missing one.

# How long set-up waits for another package manager, in seconds.
SAYL_SETUP_LOCK_WAIT="${SAYL_SETUP_LOCK_WAIT:-900}"

# Whether the Debian package $1 is installed, as far as using it goes: configured, or with only
# its triggers left to run, which the apt run that left them runs before it ends.
package_is_installed() {
  case "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" in
    "install ok installed" | "install ok triggers-pending" | "install ok triggers-awaited" | \
      "hold ok installed" | "hold ok triggers-pending" | "hold ok triggers-awaited")
      return 0 ;;
  esac
  return 1
}

# The lock files of dpkg (in DPKG_ADMINDIR, as dpkg reads it) and of apt (its lists and
# archives, from apt's configuration), one a line.
package_manager_locks() {
  local admin="${DPKG_ADMINDIR:-/var/lib/dpkg}" lists archives
  eval "$(apt-config shell lists Dir::State::lists/d archives Dir::Cache::archives/d)"
  printf '%s\n' "$admin/lock-frontend" "$admin/lock" "${lists%/}/lock" "${archives%/}/lock"
}

# The process that holds one of those locks, as "<pid> (<its name>)"; nothing when none does.
# The kernel lists every lock held in /proc/locks, by the holder's pid and the file's device and
# inode: "1: POSIX  ADVISORY  WRITE <pid> <major>:<minor>:<inode> 0 EOF".
package_manager_holder() {
  local lock device inode pid
  while IFS= read -r lock; do
    [ -e "$lock" ] || continue
    device="$(stat -c %d "$lock")" inode="$(stat -c %i "$lock")"
    pid="$(awk -v file="$(printf '%02x:%02x:%s' $(((device >> 8) & 0xfff)) \
      $(((device & 0xff) | ((device >> 12) & 0xfff00))) "$inode")" \
      '$2 != "->" && $6 == file && $5 > 0 { print $5; exit }' /proc/locks)"
    if [ -n "$pid" ]; then
      printf '%s (%s)\n' "$pid" "$(cat "/proc/$pid/comm" 2>/dev/null || echo "gone")"
      return 0
    fi
  done < <(package_manager_locks)
}

# Waits until no other package manager holds a lock, at most SAYL_SETUP_LOCK_WAIT seconds, saying
# once that it waits and for what; past that, stops the set-up with what is still running.
wait_for_package_manager() {
  local holder waited=0
  holder="$(package_manager_holder)"
  [ -n "$holder" ] || return 0
  printf '[setup] Another package manager is running (process %s); waiting for it to finish\n' \
    "$holder"
  while [ -n "$holder" ]; do
    if [ "$waited" -ge "$SAYL_SETUP_LOCK_WAIT" ]; then
      {
        printf '[setup] FAILED: another package manager (process %s) is still running after %d s\n' \
          "$holder" "$waited"
        printf '[setup] Let it finish (or end it), then run `make setup` again.\n'
      } >&2
      exit 1
    fi
    sleep 1
    waited=$((waited + 1))
    holder="$(package_manager_holder)"
  done
  printf '[setup] The other package manager has finished\n'
}

# apt's options for waiting on dpkg's lock itself, should another package manager take it between
# wait_for_package_manager and apt's start.
APT_LOCK_WAIT=(-o "DPkg::Lock::Timeout=$SAYL_SETUP_LOCK_WAIT")
