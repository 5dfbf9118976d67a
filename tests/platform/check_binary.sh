#!/usr/bin/env bash
# Checks a built module's binary interface without running it:
#   check_binary.sh <module file> <platform> <objdump>
# Every platform: mexFunction is the one export, and the host's cell and
# matrix constructors are imported under the platform's names (plain on
# windows-x86, *_700 elsewhere). Windows: only libmx.dll, libmex.dll and the
# C runtime (msvcrt.dll, KERNEL32.dll) are imported. Linux: mexFunction has
# the version MEX, the host's functions are left undefined and unversioned
# for the loader, and no library but the C and C++ runtimes is named.
# 32-bit platforms: no x87 arithmetic (which would round through 80 bits)
# outside the C runtime's own number formatting. MinGW keeps the tables of
# constructor and destructor addresses in .text; their bytes are no code.
set -euo pipefail
file=$1 platform=$2 objdump=$3
faults=()
fault() { faults+=("$*"); }

case $platform in
  windows-x86) plain=1 ;;
  *) plain=0 ;;
esac

case $platform in
  windows-*)
    headers=$("$objdump" -p "$file")
    # Export names: the lines after the name pointer table's heading.
    exports=$(awk '/\[Ordinal\/Name Pointer\] Table/ {on = 1; next}
                   on && /^\t\[/ {print $NF; next} on {on = 0}' <<<"$headers")
    dlls=$(awk '/DLL Name:/ {print $3}' <<<"$headers" | sort)
    allowed=$'KERNEL32.dll\nlibmex.dll\nlibmx.dll\nmsvcrt.dll'
    extra=$(comm -23 <(echo "$dlls") <(echo "$allowed" | sort))
    [ -z "$extra" ] || fault "imports from" $extra
    grep -qx libmx.dll <<<"$dlls" || fault "does not import libmx.dll"
    # Imported names: the hint/name lines of every import table.
    imports=$(awk '/DLL Name:/ {on = 1; next} on && NF >= 3 && $1 ~ /^[0-9a-f]+$/ {print $NF}' <<<"$headers")
    ;;
  linux-*)
    symbols=$("$objdump" -T "$file")
    exports=$(awk '$0 !~ /\*UND\*/ && $NF != "MEX" && NF >= 6 && /DF|DO/ {print $NF}' <<<"$symbols")
    grep -Eq 'DF .text.*[[:space:]]MEX[[:space:]]+mexFunction$' <<<"$symbols" ||
      fault "mexFunction is not exported under the version MEX"
    undefined=$(awk '/\*UND\*/' <<<"$symbols")
    versioned_host=$(grep -E '[[:space:]](mx|mex)[A-Z][A-Za-z_0-9]*$' <<<"$undefined" | grep -F '(' || true)
    [ -z "$versioned_host" ] || fault "host functions carry a version:" "$versioned_host"
    imports=$(awk '{print $NF}' <<<"$undefined")
    needed=$("$objdump" -p "$file" | awk '/NEEDED/ {print $2}' | sort)
    extra=$(comm -23 <(echo "$needed") <(printf '%s\n' libc.so.6 libgcc_s.so.1 libm.so.6 libstdc++.so.6))
    [ -z "$extra" ] || fault "names libraries" $extra
    ;;
  *) echo "unknown platform $platform" >&2; exit 2 ;;
esac

case $platform in
  *-i386 | *-x86)
    x87=$("$objdump" -d "$file" |
      awk '/^[0-9a-f]+ <.*>:$/ {fn = $2}
           /\tfi?(add|sub|subr|mul|div|divr|sqrt)[lsp]*( |$)/ && fn !~ /gdtoa|pformat|D2A|^<\.[cd]tors|^<__[CD]TOR_LIST__>/ {print fn}' |
      sort -u)
    [ -z "$x87" ] || fault "x87 arithmetic in" $x87
    ;;
esac

[ "$exports" = mexFunction ] || fault "exports" $exports "(only mexFunction)"
if [ $plain = 1 ]; then
  want=(mxGetCell mxCreateDoubleMatrix) unwanted=(mxGetCell_700 mxCreateDoubleMatrix_700)
else
  want=(mxGetCell_700 mxCreateDoubleMatrix_700) unwanted=(mxGetCell mxCreateDoubleMatrix)
fi
for name in "${want[@]}"; do grep -qx "$name" <<<"$imports" || fault "does not import $name"; done
for name in "${unwanted[@]}"; do ! grep -qx "$name" <<<"$imports" || fault "imports $name"; done

if [ ${#faults[@]} -gt 0 ]; then
  echo "$file:" >&2
  printf '  %s\n' "${faults[@]}" >&2
  exit 1
fi
echo "$file: exports mexFunction alone; imports $(grep -E '^mx|^mex' <<<"$imports" | sort | tr '\n' ' ')"
