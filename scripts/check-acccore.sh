#!/usr/bin/env bash
# Part of `make test`: acccore.dll, the AIM layer, stands alone. It may import
# only DLLs of the system, never a module of ours (nothing of the client is
# linked into it or hooked into its imports) and never a runtime DLL of the
# compiler (the program ships with its runtime linked in statically).
#
#   scripts/check-acccore.sh <build folder>
#
# The DLL is <build folder>/bin/acccore.dll, or <build folder>/acccore.dll for
# the 32-bit dist/. The objdump that reads it follows the DLL's machine
# (x86_64-w64-mingw32-objdump or i686-w64-mingw32-objdump). Prints every
# import that is not on the list below and exits 1 if there is one.
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "usage: $0 <build folder>" >&2
    exit 2
fi

DLL="$1/bin/acccore.dll"
[ -f "$DLL" ] || DLL="$1/acccore.dll"
if [ ! -f "$DLL" ]; then
    echo "check-acccore: no acccore.dll in $1/bin/ or $1/" >&2
    exit 1
fi

# The machine field of the PE header, found through e_lfanew at offset 0x3C.
pe_offset=$(od -An -t u4 -j 60 -N 4 "$DLL" | tr -d ' ')
machine=$(od -An -t x2 -j $((pe_offset + 4)) -N 2 "$DLL" | tr -d ' ')
case "$machine" in
    8664) OBJDUMP=x86_64-w64-mingw32-objdump ;;
    014c) OBJDUMP=i686-w64-mingw32-objdump ;;
    *)
        echo "check-acccore: $DLL is not a 32- or 64-bit x86 Windows image (machine 0x$machine)" >&2
        exit 1
        ;;
esac

# DLLs of Windows itself, lower case without ".dll"; "api-ms-win-*" are the
# system's API sets.
SYSTEM_DLLS="kernel32 user32 gdi32 advapi32 ole32 oleaut32 ws2_32 wsock32 mswsock shlwapi shell32
    comctl32 comdlg32 crypt32 secur32 bcrypt rpcrt4 version winmm iphlpapi dnsapi ntdll msvcrt ucrtbase"

is_system() {
    local name
    name=$(printf '%s' "$1" | tr '[:upper:]' '[:lower:]')
    name=${name%.dll}
    case "$name" in
        api-ms-win-*) return 0 ;;
    esac
    for allowed in $SYSTEM_DLLS; do
        [ "$name" = "$allowed" ] && return 0
    done
    return 1
}

headers=$("$OBJDUMP" -p "$DLL")
imports=$(printf '%s\n' "$headers" | sed -n 's/^[[:space:]]*DLL Name: //p')

faults=0
for dll in $imports; do
    if ! is_system "$dll"; then
        echo "check-acccore: $DLL imports $dll, which is not a DLL of the system"
        faults=$((faults + 1))
    fi
done

# objdump -p names only the ordinary imports; a delay-loaded DLL would go
# unchecked, and the layer has no reason to delay-load anything.
delay=$(printf '%s\n' "$headers" | awk '/Delay Import Directory/ { print $3 $4 }')
if [ -n "$delay" ] && [ -n "${delay//0/}" ]; then
    echo "check-acccore: $DLL has delay-loaded imports, which this check cannot name"
    faults=$((faults + 1))
fi

if [ -z "$imports" ]; then
    echo "check-acccore: objdump found no imports in $DLL" >&2
    exit 1
fi
if [ "$faults" -ne 0 ]; then
    exit 1
fi
echo "check-acccore: $DLL imports only system DLLs: $(printf '%s\n' "$imports" | paste -sd ' ' -)"
