#!/usr/bin/env bash
# Every system header the build compiled against comes from a package that
# scripts/setup installs, or from one of their dependencies: a header found
# only because this machine happens to have it fails here, not on a fresh one.
#   setup_covers_headers.sh BUILD_DIR SETUP_SCRIPT
set -euo pipefail
build=$1
setup=$2

if ! command -v dpkg-query >/dev/null; then
  echo "skipped: not a Debian system (no dpkg-query), so the packages cannot be checked"
  exit 77
fi

# The headers, from the compiler's dependency files of every object built.
mapfile -t headers < <(find "$build" -name '*.o.d' -exec cat {} + | tr ' \\' '\n\n' |
  grep '^/usr/' | sort -u | xargs -r realpath -s -- | sort -u)
if [[ ${#headers[@]} -eq 0 ]]; then
  echo "no dependency files under $build: build it first" >&2
  exit 1
fi

# The packages setup installs and everything they depend on, as installed
# here: Depends and Pre-Depends, every alternative, virtual names through
# their providers.
closure=$(dpkg-query -W -f='${Package}\t${Depends}, ${Pre-Depends}\t${Provides}\n' |
  awk -F'\t' -v seeds="$("$setup" --list | tr '\n' ' ')" '
  function names(field, out,   parts, n, i, name) {
    gsub(/\([^)]*\)/, "", field)
    n = split(field, parts, /[,|]/)
    for (i = 1; i <= n; i++) {
      name = parts[i]
      gsub(/[ \t]/, "", name)
      sub(/:.*/, "", name)
      if (name != "") out[name] = 1
    }
  }
  {
    split("", d); names($2, d); for (x in d) deps[$1] = deps[$1] " " x
    split("", p); names($3, p); for (x in p) providers[x] = providers[x] " " $1
    installed[$1] = 1
  }
  END {
    n = split(seeds, queue, " ")
    for (i = 1; i <= n; i++) seen[queue[i]] = 1
    for (i = 1; i <= n; i++) {
      m = split(deps[queue[i]] " " providers[queue[i]], found, " ")
      for (j = 1; j <= m; j++)
        if (!(found[j] in seen)) { seen[found[j]] = 1; queue[++n] = found[j] }
    }
    for (name in seen) if (name in installed) print name
  }')

# Each header's owners ("pkg:arch, pkg2: /path"), checked against the closure.
report=$(dpkg-query -S "${headers[@]}" 2>/dev/null | grep -v '^diversion' |
  awk -v closure="$closure" '
  BEGIN { n = split(closure, names, "\n"); for (i = 1; i <= n; i++) ok[names[i]] = 1 }
  {
    at = index($0, ": /"); path = substr($0, at + 2); owners = substr($0, 1, at - 1)
    owned[path] = 1
    m = split(owners, list, /, /); covered = 0
    for (i = 1; i <= m; i++) { sub(/:.*/, "", list[i]); if (list[i] in ok) covered = 1 }
    if (!covered && !(owners in missing)) missing[owners] = path
  }
  END {
    for (owners in missing)
      printf "FAILED: %s (and any other header of %s) comes from a package that neither scripts/setup nor its dependencies install\n", missing[owners], owners
    for (path in owned) print "owned " path
  }')
status=0
if grep '^FAILED' <<<"$report"; then status=1; fi
for header in "${headers[@]}"; do
  if ! grep -qxF "owned $header" <<<"$report"; then
    echo "FAILED: $header belongs to no Debian package"
    status=1
  fi
done
[[ $status -eq 0 ]] && echo "${#headers[@]} system headers, all from packages scripts/setup installs"
exit $status
