#!/usr/bin/env bash
# Checks that the folders include one another one way only: each folder may include its own
# headers and those of the folders listed for it, and only the shell includes GTK or WebKit.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

declare -A may_use=(
  [src/lib]="lib shell scanner ml history file_access ipc config platform"
  [src/shell]="shell ipc config platform"
  [src/scanner]="scanner file_access ipc platform"
  [src/ml]="ml file_access ipc platform"
  [src/history]="history ipc platform"
  [src/file_access]="file_access platform"
  [src/ipc]="ipc platform"
  [config]="config platform"
  [src/platform]="platform"
)

failures=0
for folder in "${!may_use[@]}"; do
  [[ -d "$folder" ]] || continue
  allowed=" ${may_use[$folder]} "
  while IFS=: read -r file line include; do
    used=${include%%/*}
    if [[ "$allowed" != *" $used "* ]]; then
      echo "$file:$line: $folder may not include \"$include\""
      failures=$((failures + 1))
    fi
  done < <(grep -rnoE '^#include "[^"/]+/[^"]+"' "$folder" --include='*.h' --include='*.cpp' \
             --include='*.in' | sed -E 's/#include "([^"]+)"/\1/')
done

while IFS= read -r hit; do
  echo "$hit: GTK and WebKit headers belong to the shell"
  failures=$((failures + 1))
done < <(grep -rnE '^#include <(gtk|gdk|webkit2|glib|gio)/' src config | grep -v '^src/shell/' || true)

if ((failures > 0)); then
  echo "$failures include(s) against the layers"
  exit 1
fi
echo "includes run one way"
