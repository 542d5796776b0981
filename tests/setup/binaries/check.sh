#!/bin/bash
# Checks the resources of the kit's binaries with the toolchain's windres:
#   check.sh WINDRES MANIFEST-BINARY BINARY...
# Every binary carries a version resource with the product's details and a
# description of its own; MANIFEST-BINARY (setup.exe) also carries the
# application manifest as resource 1 of type 24.
windres="$1" manifest_binary="$2"
shift 2
failed=0 checked=0
fail() { echo "FAILED: $1: $2"; failed=$((failed + 1)); }

for bin in "$manifest_binary" "$@"; do
  name="$(basename "$bin")"
  rc="$("$windres" -i "$bin" -O rc 2>&1)" || { fail "$name" "windres cannot read it: $rc"; continue; }
  checked=$((checked + 1))
  version="$(printf '%s\n' "$rc" | sed -n '/VERSIONINFO/,/^END/p')"
  [ -n "$version" ] || { fail "$name" "no version resource"; continue; }
  value() { printf '%s\n' "$version" | sed -n "s/^ *VALUE \"$1\", \"\(.*\)\"$/\1/p"; }
  [ "$(value CompanyName)" = "Quorvex Entertainment" ] || fail "$name" "company: '$(value CompanyName)'"
  [ "$(value ProductName)" = "Aerovale Demo2" ] || fail "$name" "product name: '$(value ProductName)'"
  [ "$(value OriginalFilename)" = "$name" ] || fail "$name" "original file name: '$(value OriginalFilename)'"
  [ -n "$(value FileDescription)" ] || fail "$name" "no file description"
  fv="$(value FileVersion)"
  [[ "$fv" =~ ^[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "$name" "file version: '$fv'"
  commas="$(printf '%s\n' "$version" | sed -n 's/^ *FILEVERSION \(.*\)$/\1/p' | tr -d ' ' | tr , .)"
  [ "$commas" = "$fv" ] || fail "$name" "FILEVERSION $commas differs from the text $fv"
  case "$name" in
    *.dll) want=0x2 ;;
    *) want=0x1 ;;
  esac
  [ "$(printf '%s\n' "$version" | sed -n 's/^ *FILETYPE \(.*\)$/\1/p')" = "$want" ] || fail "$name" "file type is not $want"
  echo "$name: version $fv, \"$(value FileDescription)\""
done

# The manifest: its text, with the doubled quotes of the rc form undone.
name="$(basename "$manifest_binary")"
m="$("$windres" -i "$manifest_binary" -O rc 2>/dev/null | sed -n '/^1 24 /,/^END/p' | sed -n 's/^ *"\(.*\)"$/\1/p' |
     sed 's/""/"/g; s/\\n$//' | tr '\n' ' ')"
if [ -z "$m" ]; then
  fail "$name" "no application manifest (resource 1, type 24)"
else
  has() { [[ "$m" == *"$1"* ]] || fail "$name" "manifest lacks $2"; }
  has '<requestedExecutionLevel level="requireAdministrator" uiAccess="false"/>' "the administrator execution level"
  for id in e2011457-1546-43c5-a5fe-008deee3d3f0 35138b9a-5d96-4fbd-8e2d-a2440225f93a \
            4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38 1f676c76-80e1-4239-95bb-83d0f6d0da78 \
            8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a; do
    has "<supportedOS Id=\"{$id}\"/>" "the supported system $id"
  done
  has 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' "the common controls 6"
  has '<dpiAware>true</dpiAware>' "DPI awareness"
  echo "$name: manifest checked"
fi
echo "$checked binaries checked, $failed faults"
[ "$checked" -eq $(($# + 1)) ] && [ "$failed" -eq 0 ]
