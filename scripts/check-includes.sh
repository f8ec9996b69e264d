#!/usr/bin/env bash
# Checks that the folders of src/ include one another in one direction only: each folder may include the
# folders of its row and nothing else (an include without a folder is one of its own). The engine below
# telephony includes nothing of ours.
#   check-includes.sh [SRC_DIR]
set -euo pipefail
src="${1:-$(cd "$(dirname "$0")/../src" && pwd)}"

declare -A allowed=(
  [core]=""
  [chrome]="core"
  [api]="core"
  [services]="api core"
  [telephony]="services api core"
  [telephony/engine]=""
  [audio]="telephony services api chrome core"
  [upgrade]="api chrome core"
  [login]="upgrade telephony services api chrome core"
  [launcher]="chrome core"
  [installer]="core"
  [shell]="login upgrade audio telephony services api chrome core"
)

failures=0
while IFS= read -r -d '' file; do
  relative="${file#"$src"/}"
  folder="${relative%%/*}"
  [[ "$relative" == telephony/engine/* ]] && folder="telephony/engine"
  if [[ -z "${allowed[$folder]+set}" ]]; then
    echo "$relative: the folder $folder has no row in the table"
    failures=$((failures + 1))
    continue
  fi
  while IFS= read -r included; do
    if [[ "$included" == *..* ]]; then
      echo "$relative includes $included: no path may climb out of its folder"
      failures=$((failures + 1))
      continue
    fi
    # An include without a folder, or with a subfolder of the file's own ("engine/...", "sound/..."), is the
    # folder's own.
    [[ "$included" == */* ]] || continue
    target="${included%%/*}"
    [[ -d "$src/$target" ]] || continue
    # The engine below telephony counts as telephony for those who include it.
    [[ "$target" == "${folder%%/*}" && "$folder" != "telephony/engine" ]] && continue
    if [[ "$folder" == "telephony/engine" ]]; then
      [[ "$included" == telephony/engine/* ]] && continue
      echo "$relative includes $included: the engine includes nothing of ours"
      failures=$((failures + 1))
      continue
    fi
    if [[ " ${allowed[$folder]} " != *" $target "* ]]; then
      echo "$relative includes $included: $folder may include only: ${allowed[$folder]:-nothing of ours}"
      failures=$((failures + 1))
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find "$src" -type f \( -name '*.cpp' -o -name '*.h' \) -print0)

if [[ $failures -gt 0 ]]; then
  echo "$failures include(s) against the folders' direction"
  exit 1
fi
echo "the folders of $src include one another in one direction"
