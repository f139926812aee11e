#!/bin/sh
# Fails when a Windows program imports a DLL that Windows does not ship: the
# program is linked statically and must run from a bare folder.
#
#   check_imports.sh OBJDUMP PROGRAM.exe
set -u
objdump="$1" program="$2"

# The DLLs of a plain Windows installation a window program may use.
allowed="kernel32.dll user32.dll gdi32.dll comctl32.dll comdlg32.dll advapi32.dll shell32.dll
ole32.dll oleaut32.dll oleacc.dll msvcrt.dll ucrtbase.dll ntdll.dll"

imports=$("$objdump" -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | tr -d '\r')
[ -n "$imports" ] || { echo "FAIL: no imports listed for $program" >&2; exit 1; }
status=0
for dll in $imports; do
  case " $(echo $allowed) " in
    *" $dll "*) echo "ok: $dll" ;;
    *) echo "FAIL: $program imports $dll, which Windows does not ship" >&2; status=1 ;;
  esac
done
exit $status
