#!/usr/bin/env bash
# Checks what a built module shows its loader: exactly the two entry points
# and system libraries only.
#   check-exports.sh windows TOLVAN.dll   JpegLoad @1 and JpegSave @2 by name
#                                         (objdump -p), system DLLs imported
#   check-exports.sh linux TOLVAN.so      JpegLoad and JpegSave the only
#                                         dynamic symbols defined (nm -D),
#                                         libc alone needed
set -euo pipefail
kind="$1" module="$2"
ok=1

if [ "$kind" = windows ]; then
    case "$(file -b "$module")" in
        PE32+*) objdump_tool="$(command -v x86_64-w64-mingw32-objdump || command -v objdump)" ;;
        *) objdump_tool="$(command -v i686-w64-mingw32-objdump || command -v objdump)" ;;
    esac
    dump="$("$objdump_tool" -p "$module")"
    # Named exports as "ordinal name": the name table gives each name's index
    # from the ordinal base.
    base="$(sed -n 's/^Ordinal Base[[:space:]]*//p' <<<"$dump" | head -n 1)"
    exports="$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/s/^[[:space:]]*\[ *\([0-9]*\)\] \(.*\)$/\1 \2/p' <<<"$dump" \
        | while read -r index name; do echo "$((base + index)) $name"; done)"
    functions="$(sed -n '/^Export Address Table --/,/^$/p' <<<"$dump" | grep -c 'Export RVA' || true)"
    if [ "$exports" != $'1 JpegLoad\n2 JpegSave' ] || [ "$functions" -ne 2 ]; then
        echo "check-exports: $module should export exactly JpegLoad (1) and JpegSave (2); it exports $functions:" >&2
        echo "$exports" >&2
        ok=0
    else
        echo "check-exports: exports: JpegLoad @1, JpegSave @2, nothing else"
    fi
    imports="$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump")"
    not_system="$(grep -viE '^(kernel32|msvcrt|user32|advapi32|ntdll|ucrtbase|api-ms-win-[a-z0-9-]+)\.dll$' <<<"$imports" || true)"
else
    exports="$(nm -D --defined-only "$module" | awk '{print $3}' | sort)"
    if [ "$exports" != $'JpegLoad\nJpegSave' ]; then
        echo "check-exports: $module should define only JpegLoad and JpegSave; nm -D shows:" $exports >&2
        ok=0
    else
        echo "check-exports: dynamic symbols: JpegLoad, JpegSave, nothing else"
    fi
    imports="$(readelf -d "$module" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')"
    not_system="$(grep -vx 'libc\.so\.6' <<<"$imports" || true)"
fi
if [ -z "$imports" ] || [ -n "$not_system" ]; then
    echo "check-exports: $module must need system libraries only; it needs:" $imports >&2
    ok=0
else
    echo "check-exports: imports: system libraries only (" $imports ")"
fi
[ "$ok" -eq 1 ]
