# shellcheck shell=bash disable=SC2016,SC2034
# Sourced by the set-up scripts. Runs one download step so that a failure says what was being
# fetched, shows the tool's own message and says what to check, then stops the set-up.

# shellcheck source=tools/setup/package_manager.sh
source "$(dirname "${BASH_SOURCE[0]}")/package_manager.sh"

# Whether the command runs apt or dpkg, which another package manager's locks can stop.
runs_package_manager() {
  local word
  for word in "$@"; do
    case "${word##*/}" in apt | apt-get | dpkg) return 0 ;; esac
  done
  return 1
}

# The command as a person would read it: without apt's long "-o name=value" options.
shown() {
  local words=()
  while [ "$#" -gt 0 ]; do
    if [ "$1" = "-o" ] && [ "$#" -ge 2 ]; then
      shift 2
      continue
    fi
    words+=("$1")
    shift
  done
  printf '%s' "${words[*]}"
}

# Usage: download "what is fetched" "what to check" command [arguments...]
# The command's output shows as it comes, indented under the set-up's own lines: a long install
# shows progress, and apt's warnings about lists it could not fetch stay visible.
download() {
  local what="$1" check="$2"
  shift 2
  local status=0
  # pipefail (set by every set-up script) gives the command's status, not sed's.
  "$@" 2>&1 | sed -u 's/^/    /' || status=$?
  [ "$status" -eq 0 ] && return 0
  local holder=""
  if runs_package_manager "$@"; then holder="$(package_manager_holder)"; fi
  {
    printf '[setup] FAILED: fetching %s\n' "$what"
    printf '[setup] `%s` exited with status %d (its messages are above).\n' "$(shown "$@")" "$status"
    if [ -n "$holder" ]; then
      # The lock was taken, not the network lost.
      printf '[setup] Another package manager is running (process %s) and holds the lock.\n' \
        "$holder"
      printf '[setup] Let it finish, then run `make setup` again.\n'
    else
      printf '[setup] Check %s\n' "$check"
      printf '[setup] Then run `make setup` again.\n'
    fi
  } >&2
  exit 1
}

# What to check when a Debian archive cannot be reached or does not have a package.
DEBIAN_CHECK="that this machine reaches the Debian archive (the sources in /etc/apt/sources.list \
and /etc/apt/sources.list.d/, a proxy in /etc/apt/apt.conf.d/) and that the package and version \
that apt names above exist there."

# What to check when npm cannot fetch a package.
NPM_CHECK="that npm reaches its registry: \`npm ping\` tells; \`npm config list\` shows the \
registry, proxy, https-proxy and cafile settings in use (a network that inspects TLS needs its \
certificate authority in cafile or in NODE_EXTRA_CA_CERTS)."
