#!/usr/bin/env bash
# Fails when a file under src/ includes a folder its own folder may not
# (tools/layers.txt, the one place the layering is written down).
# Usage: check_layers.sh [REPO_ROOT]
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/..}" && pwd)
declare -A allowed
while read -r line; do
  line=${line%%#*}
  [ -n "${line// }" ] || continue
  folder=${line%%:*}
  allowed[$folder]="$folder ${line#*:}"
done < "$root/tools/layers.txt"
bad=0
for dir in "$root"/src/*/; do
  folder=$(basename "$dir")
  if [ -z "${allowed[$folder]+x}" ]; then
    echo "check_layers: src/$folder is not in tools/layers.txt"; bad=1; continue
  fi
  while IFS= read -r hit; do
    file=${hit%%:*}
    inc=$(sed -E 's/.*#include "([a-z_0-9]+)\/.*/\1/' <<<"$hit")
    case " ${allowed[$folder]} " in
      *" $inc "*) ;;
      *) echo "check_layers: ${file#$root/} includes $inc/, above src/$folder"; bad=1 ;;
    esac
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include "[a-z_0-9]+/' "$dir" || true)
done
[ $bad -eq 0 ] && echo "check_layers: 1 passed, 0 failed"
exit $bad
