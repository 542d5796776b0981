#!/bin/bash
# The include arrows between the units of setup/: lists them, and fails on an
# arrow that climbs a layer, on two units that include each other, and on a
# unit that has no layer. The layers (setup/README.md), from the
# bottom:
#   0 state and the seams below the engines
#   1 the diagnostics' record board
#   2 the engines and the tests
#   3 the run control of the diagnostics
#   4 the pages
#   5 the frame
#   6 start-up and the wizards' page tables
#   tests/setup/layers.sh [SETUP_DIR]
dir="${1:-$(dirname "$0")/../../setup}"
declare -A layer=(
  [shellState]=0 [pageProtocol]=0 [versionFile]=0 [UiBitmap]=0 [windowText]=0 [res/resource]=0
  [InstallReport]=0 [InstallRecordText]=0 [startFolder]=0 [rebootReplace]=0 [InstallLists]=0 [hostLookup]=0
  [tests]=1
  [Install]=2 [InstallRecord]=2 [CopyProgress]=2 [Uninstall]=2 [socketTest]=2 [ping]=2 [connectionTest]=2
  [Analyze]=2 [AnalysisCheck]=2
  [testRun]=3
  [InstallPage]=4 [UninstallPage]=4 [diag]=4 [sysinfo]=4 [report]=4 [StatusWindow]=4
  [dialog]=5
  [setup]=6 [wizards]=6 [unattended]=6
)
status=0
declare -A arrow
for file in "$dir"/*.h "$dir"/*.cpp; do
  [ -f "$file" ] || continue
  name="$(basename "$file")"
  unit="${name%.*}"
  if [ -z "${layer[$unit]+set}" ]; then
    echo "NO LAYER: setup/$unit"
    status=1
    continue
  fi
  while read -r target; do
    [ "$target" = "$unit" ] && continue
    arrow["$unit>$target"]=1
  done < <(sed -n 's|^#include "setup/\(.*\)\.h".*|\1|p' "$file")
done
for key in $(printf '%s\n' "${!arrow[@]}" | sort); do
  from="${key%%>*}"
  to="${key#*>}"
  mark=""
  if [ -z "${layer[$to]+set}" ]; then
    mark="  <- NO LAYER"
    status=1
  elif [ "${layer[$to]}" -gt "${layer[$from]}" ]; then
    mark="  <- UP"
    status=1
  elif [ -n "${arrow[$to>$from]+set}" ]; then
    mark="  <- BOTH WAYS"
    status=1
  fi
  echo "${layer[$from]} $from -> ${layer[$to]} $to$mark"
done
[ $status -eq 0 ] && echo "no include climbs a layer"
exit $status
