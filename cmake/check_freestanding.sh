#!/usr/bin/env bash
# Proves that the tester's core builds freestanding: compiled with only GCC's
# own headers, without exceptions or RTTI, once for the host and once as
# real-mode 16-bit code, and that the linked result needs nothing from outside
# but the seam (Platform::) and the four memory helpers a DOS build provides.
set -u
root=${1:?source dir}
out=${2:?work dir}
cxx=${CXX:-g++}
gccinc=$("$cxx" -print-file-name=include)
core_dirs="app driver screen config comwin supervisor"
allowed='^(memcpy|memset|memmove|memcmp|Platform::.*)$'

common=(-std=c++20 -ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics
        -nostdinc -isystem "$gccinc" -I "$root" -Wall -Wextra -Wpedantic -Werror)
host_flags=(-O2)
dos_flags=(-m16 -march=i386 -mpreferred-stack-boundary=2 -fno-pic -fno-pie -fno-stack-protector
           -fcf-protection=none -fno-asynchronous-unwind-tables -fno-unwind-tables
           -mgeneral-regs-only -Os)

sources=()
for d in $core_dirs; do
  for f in "$root/$d"/*.cpp; do [ -e "$f" ] && sources+=("$f"); done
done
if [ ${#sources[@]} -eq 0 ]; then echo "no core sources found under $root"; exit 1; fi

status=0
check() {  # name, ld emulation, flags...
  local name=$1 emul=$2; shift 2
  local dir="$out/$name"
  rm -rf "$dir"; mkdir -p "$dir"
  local objs=()
  for src in "${sources[@]}"; do
    local obj="$dir/$(echo "${src#$root/}" | tr / _).o"
    if ! "$cxx" "${common[@]}" "$@" -c "$src" -o "$obj"; then
      echo "FAIL [$name]: ${src#$root/} does not compile freestanding"; status=1; continue
    fi
    objs+=("$obj")
  done
  [ ${#objs[@]} -gt 0 ] || return
  ld -m "$emul" -r -o "$dir/core.o" "${objs[@]}" || { echo "FAIL [$name]: partial link"; status=1; return; }
  local bad
  bad=$(nm -u "$dir/core.o" | awk '{print $2}' | c++filt | sed 's/(.*//' | grep -Ev "$allowed" || true)
  # Names of the core itself that are declared but defined nowhere show up too:
  # they are reported the same way, since a DOS build could not link them.
  if [ -n "$bad" ]; then
    echo "FAIL [$name]: the core needs symbols from outside the seam:"; echo "$bad" | sed 's/^/  /'; status=1
  else
    echo "ok [$name]: ${#objs[@]} files, only the seam and memory helpers needed"
  fi
}

check host elf_x86_64 "${host_flags[@]}"
check dos16 elf_i386 "${dos_flags[@]}"
exit $status
