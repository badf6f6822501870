#!/usr/bin/env bash
# check-acknowledged-libraries.sh EXECUTABLE COMPONENTS_JSON
# The acknowledgements name every Debian source package whose libraries the
# executable links directly (readelf -d), and nothing else: a library added
# to the link without its row, or a row whose library is gone, fails here.
# The C and C++ runtime (glibc, gcc) are the system's and are left aside,
# as is the system's OpenGL dispatch (libglvnd), which Qt's OpenGL module
# loads and which the executable names itself only in some build types.
# dpkg-query reads its whole file database on each call, so it is asked
# once for all libraries and once for all packages.
set -euo pipefail
exe=$1
table=$2
runtime_sources='^(glibc|gcc-[0-9]+|libglvnd)$'

cache=$(ldconfig -p)
declare -A library_of_path=()
paths=()
queries=()
while read -r library; do
  path=$(awk -v n="$library" '$1 == n && /x86-64/ { print $NF; exit }' <<<"$cache")
  [[ -n $path ]] || path=$(awk -v n="$library" '$1 == n { print $NF; exit }' <<<"$cache")
  if [[ -z $path ]]; then
    echo "the dynamic linker finds no $library" >&2
    exit 1
  fi
  # Debian's merged /usr: dpkg knows the file under one of the two names.
  case $path in
    /usr/lib/*) other=${path#/usr} ;;
    /lib/*) other=/usr$path ;;
    *) other=$path ;;
  esac
  library_of_path[$path]=$library
  library_of_path[$other]=$library
  paths+=("$path")
  queries+=("$path" "$other")
done < <(readelf -d "$exe" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')

# "package[:arch]: path" for every path that a package installed.
declare -A package_of_library=()
while IFS= read -r line; do
  package=${line%%: *}
  path=${line#*: }
  package_of_library[${library_of_path[$path]}]=${package%%:*}
done < <(dpkg-query -S "${queries[@]}" 2>/dev/null || true)

mapfile -t rows < <(grep -o '"package": *"[^"]*"' "$table" | sed 's/.*"\([^"]*\)"$/\1/')
declare -A source_of=()
while read -r package source; do
  source_of[$package]=$source
done < <(dpkg-query -W -f='${Package} ${source:Package}\n' "${rows[@]}" "${package_of_library[@]}" | sort -u)

declare -A linked=()
for path in "${paths[@]}"; do
  library=${library_of_path[$path]}
  package=${package_of_library[$library]:-}
  if [[ -z $package ]]; then
    echo "no Debian package installed $path ($library)" >&2
    exit 1
  fi
  source=${source_of[$package]}
  [[ $source =~ $runtime_sources ]] && continue
  linked[$source]+="$library "
done

declare -A listed=()
for package in "${rows[@]}"; do
  listed[${source_of[$package]}]=$package
done

status=0
for source in "${!linked[@]}"; do
  if [[ -z ${listed[$source]:-} ]]; then
    echo "linked but not acknowledged: source package $source (${linked[$source]% })" >&2
    status=1
  fi
done
for source in "${!listed[@]}"; do
  if [[ -z ${linked[$source]:-} ]]; then
    echo "acknowledged but not linked: source package $source (row of ${listed[$source]})" >&2
    status=1
  fi
done
if [[ $status -eq 0 ]]; then
  echo "${#listed[@]} source packages linked and acknowledged"
fi
exit $status
