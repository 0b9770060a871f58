# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Shared by .ci/run and .ci/steps/*.sh (sourced, never run).
#
#   need_packages ITEM...
#
# installs with apt-get, in one call, the Debian packages of the items the machine lacks. An item
# is PACKAGE (lacking when dpkg does not list it as installed) or COMMAND:PACKAGE (lacking when
# COMMAND is not on the PATH, so that a tool installed another way is used as it is). Nothing is
# done when nothing lacks; apt-get's failure fails the caller (set -e).
need_packages() {
  local item missing=()
  for item in "$@"; do
    case "$item" in
      *:*) command -v "${item%%:*}" >/dev/null 2>&1 || missing+=("${item#*:}") ;;
      *) dpkg-query -W -f='${Status}' "$item" 2>/dev/null | grep -q 'install ok installed' ||
           missing+=("$item") ;;
    esac
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  mapfile -t missing < <(printf '%s\n' "${missing[@]}" | sort -u)
  echo "-- installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
}
