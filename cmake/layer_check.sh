#!/usr/bin/env bash
# Holds a floor above src/host to the layout's rules; exits 1, naming each fault, when it breaks
# one:
#   - every symbol its objects leave to the linker is defined by its own objects or by the
#     libraries of the floors under it, or is one of the C and C++ run-time's pure functions
#     below (memory, strings, numbers, formatting into a buffer, mathematics), never a call to
#     the system: `std::rename`, `::stat`, `std::getc(stdin)` and `std::localtime` all fail;
#   - its sources include only standard C++ headers (no `<unistd.h>`, no `<sys/...>`) and, by
#     quoted names, headers of the floors it may see, never by a path that climbs out.
# What the objects call is read off the objects themselves with nm, so a call is caught however
# it is written (a macro, a using-declaration, a header of a lower floor that inlines it).
#
# Usage: layer_check.sh --nm NM --floor NAME --may-include FOLDER... --sources FILE...
#                       --objects OBJECT... --under ARCHIVE...
set -euo pipefail
export LC_ALL=C

nm=nm floor=
may_include=() sources=() objects=() under=()
list=
while [ $# -gt 0 ]; do
  case $1 in
    --nm) nm=$2; shift 2; continue ;;
    --floor) floor=$2; shift 2; continue ;;
    --may-include | --sources | --objects | --under) list=${1#--}; shift; continue ;;
  esac
  case $list in
    may-include) may_include+=("$1") ;;
    sources) sources+=("$1") ;;
    objects) objects+=("$1") ;;
    under) under+=("$1") ;;
    *) echo "layer_check.sh: unexpected argument $1" >&2; exit 2 ;;
  esac
  shift
done

faults=()

# Includes. A quoted name without a folder is one of the floor's own files.
for source in ${sources[@]+"${sources[@]}"}; do
  while IFS= read -r line; do
    number=${line%%:*}
    directive=${line#*:}
    name=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*(["<][^">]*[">]).*/\1/' <<<"$directive")
    case $name in
      \<*[./]*\>) faults+=("$source:$number: $name is no standard C++ header: only src/host includes the system's") ;;
      \"../* | \"*/../* | \"/*) faults+=("$source:$number: $name climbs out of the include roots") ;;
      \"*/*\")
        folder=${name#\"}
        folder=${folder%%/*}
        allowed=0
        for f in "${may_include[@]}"; do [ "$f" = "$folder" ] && allowed=1; done
        [ $allowed -eq 1 ] ||
          faults+=("$source:$number: $name is above $floor or beside it (it may include ${may_include[*]})")
        ;;
    esac
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include' "$source" || true)
done

# Symbols, demangled. Strongly undefined ones only: weak references are the run-time's own
# probes (is threading linked in?), never a call that must succeed.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ ${#objects[@]} -gt 0 ]; then
  "$nm" -C --defined-only "${objects[@]}" ${under[@]+"${under[@]}"} |
    sed -n 's/^[0-9a-fA-F]* [A-Za-z] //p' | sort -u >"$work/defined"
  "$nm" -C -u "${objects[@]}" | sed -n 's/^ *U //p' | sort -u >"$work/undefined"
  comm -23 "$work/undefined" "$work/defined" >"$work/external"
else
  : >"$work/external"
fi

# What the C++ compiler and its run-time bring along: the standard library (except the parts
# below that reach the system), the ABI's support, the sanitizers' hooks, libgcc's arithmetic.
runtime='^(std::|__gnu_cxx::|__cxxabiv1::|(vtable|typeinfo|typeinfo name|VTT) for (std|__gnu_cxx|__cxxabiv1)::|operator (new|delete)(\[\])?\(|__cxa_|_Unwind_|__gxx_personality_v0$|__dso_handle$|_GLOBAL_OFFSET_TABLE_$|__stack_chk_(fail|guard)$|_?__tls_get_addr$|__libc_single_threaded$|__(asan|ubsan|sanitizer|lsan)_|__aeabi_|__gnu_(unwind|Unwind)|__x86\.get_pc_thunk|__atomic_|__sync_|__errno_location$|__assert_fail$|abort$|__(u?(div|mod|divmod|cmp)|mulo?|neg|ash[lr]|lshr|ffs|clz|ctz|popcount|parity|bswap)(si|di|ti)[0-9]$|__(add|sub|mul|div|neg|extend|trunc|fix|fixuns|float|floatun|floatuns|cmp|eq|ne|ge|gt|le|lt|unord|powi)(sf|df|tf|xf|hf|si|di|ti)+[0-9]?$)'
# The standard library's ways to the system: files, streams of the process, clocks, threads.
system_std='^(std::filesystem::|std::(__cxx11::)?basic_(i|o)?fstream|std::basic_filebuf|std::__basic_file|std::w?(cin|cout|cerr|clog)$|std::ios_base::Init::|std::chrono::|std::this_thread::|std::thread|std::random_device|std::locale::locale\(char const\*\))'
# The C library's pure functions, by the names the headers declare (before the fortified
# `__name_chk`, ISO `__isoc99_name` and 64-bit time and offset forms).
pure_c=' abs labs llabs div ldiv lldiv memcpy memmove memset memcmp memchr memrchr strlen strnlen strcmp strncmp strchr strrchr strstr strspn strcspn strpbrk strtol strtoll strtoul strtoull strtod strtof strtold snprintf vsnprintf nearbyint nearbyintf rint rintf lrint lrintf llrint lround lroundf llround round roundf floor floorf ceil ceilf trunc truncf fabs fabsf fmod fmodf modf modff frexp frexpf ldexp ldexpf pow powf sqrt sqrtf exp expf exp2 log logf log2 log10 log10f '

: >"$work/calls"
while IFS= read -r symbol; do
  if ! grep -qE "$system_std" <<<"$symbol" && grep -qE "$runtime" <<<"$symbol"; then continue; fi
  name=${symbol%%@*}
  name=$(sed -E 's/^__(.*)_chk$/\1/; s/^__isoc(99|23)_//; s/_time64$//; s/64$//; s/^__//' <<<"$name")
  case $pure_c in *" $name "*) continue ;; esac
  echo "$symbol" >>"$work/calls"
done <"$work/external"

# Each call with the object that makes it.
if [ -s "$work/calls" ]; then
  for object in "${objects[@]}"; do
    "$nm" -C -u "$object" | awk -v file="$(basename "$object")" -v calls="$work/calls" '
      BEGIN { while ((getline c < calls) > 0) call[c] = 1; member = file }
      /:$/ { member = substr($0, 1, length($0) - 1); next }
      /^ *U / { sub(/^ *U /, ""); if ($0 in call) print member ": " $0 }'
  done | sort -u >"$work/where"
  while IFS= read -r where; do
    faults+=("$where: only src/host may call this (the pure functions a floor above it may call are listed in cmake/layer_check.sh)")
  done <"$work/where"
fi

if [ ${#faults[@]} -gt 0 ]; then
  echo "$floor breaks the layers:" >&2
  printf '  %s\n' "${faults[@]}" >&2
  exit 1
fi
