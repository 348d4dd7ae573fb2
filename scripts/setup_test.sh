#!/usr/bin/env bash
# Checks scripts/setup.sh without installing anything: apt-get, dpkg-query, sudo, id and
# the locale tools are stand-ins on PATH that log their calls.
set -euo pipefail
setup="$(cd "$(dirname "$0")" && pwd)/setup.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The stand-ins. dpkg-query calls installed what INSTALLED lists, `locale -a` prints
# LOCALES, and every other call goes to calls.log (sudo then runs its command).
mkdir -p "$work/bin"
for tool in apt-get sudo locale-gen sed tee; do
  printf '#!/bin/sh\necho "%s $*" >>"%s/calls.log"\n[ %s != sudo ] || exec "$@"\n' \
    "$tool" "$work" "$tool" >"$work/bin/$tool"
done
echo 'cat >/dev/null' >>"$work/bin/tee"
printf '#!/bin/sh\necho 1000\n' >"$work/bin/id"
printf '#!/bin/sh\nprintf "%%s\\n" $LOCALES\n' >"$work/bin/locale"
cat >"$work/bin/dpkg-query" <<'EOF'
#!/bin/sh
for p; do :; done
case " $INSTALLED " in *" $p "*) printf 'install ok installed' ;; *) exit 1 ;; esac
EOF
chmod +x "$work/bin/"*

# setup ARGS...: setup.sh with the stand-ins, INSTALLED and LOCALES as the caller set
# them (nothing by default), a fresh calls.log.
setup() {
  : >"$work/calls.log"
  PATH="$work/bin:$PATH" INSTALLED=${INSTALLED-} LOCALES=${LOCALES-} bash "$setup" "$@"
}

# The layers: Debian package names one a line, no repeats, nothing run; each layer
# holds the one below it and adds to it; each package known to apt.
declare -A listed
for layer in demo test web ci; do
  listed[$layer]=$(setup --dry-run "$layer") || fail "--dry-run $layer exited with $?"
  [ ! -s "$work/calls.log" ] || fail "--dry-run $layer ran $(head -n 1 "$work/calls.log")"
  [ -n "${listed[$layer]}" ] || fail "--dry-run $layer lists nothing"
  grep -vqE '^[a-z0-9][a-z0-9+.-]+$' <<<"${listed[$layer]}" && fail "--dry-run $layer: not one package a line"
  [ "$(sort <<<"${listed[$layer]}" | uniq -d)" = "" ] || fail "--dry-run $layer repeats a package"
done
for pair in "demo test" "test ci" "demo web" "web ci"; do
  read -r low high <<<"$pair"
  extra=$(comm -23 <(sort <<<"${listed[$low]}") <(sort <<<"${listed[$high]}"))
  [ -z "$extra" ] || fail "$high lacks what $low installs: $extra"
  [ "${listed[$low]}" != "${listed[$high]}" ] || fail "$high adds nothing to $low"
done
[ "$(setup --dry-run)" = "${listed[ci]}" ] || fail "no layer is not the ci layer"
if command -v apt-cache >/dev/null; then
  # shellcheck disable=SC2086 # one word a package
  unknown=$(comm -23 <(sort <<<"${listed[ci]}") \
    <(apt-cache show --no-all-versions ${listed[ci]} 2>/dev/null | sed -n 's/^Package: //p' | sort -u))
  [ -z "$unknown" ] || fail "apt knows no package $unknown"
fi

# Wrong arguments: the usage line on standard error, exit 2, nothing run.
for args in "bogus" "demo test" "--dry-run --all"; do
  set +e
  # shellcheck disable=SC2086 # each case is several words
  out=$(setup $args 2>"$work/err")
  status=$?
  set -e
  [ "$status" = 2 ] && [ -z "$out" ] && grep -q '^usage: ' "$work/err" && [ ! -s "$work/calls.log" ] ||
    fail "setup.sh $args: exit $status, '$out', ran $(head -n 1 "$work/calls.log")"
done

# Installing: nothing when everything is there; otherwise exactly the missing packages,
# through sudo, with the lock timeout; the Russian locale only for the ci layer.
everything=$(tr '\n' ' ' <<<"${listed[ci]}")
INSTALLED=$everything LOCALES="C.utf8 ru_RU.utf8" setup ci >/dev/null 2>&1 || fail "setup.sh ci exited with $?"
[ ! -s "$work/calls.log" ] || fail "with everything there, setup.sh ci ran $(head -n 1 "$work/calls.log")"

INSTALLED="cmake python3" setup demo >/dev/null 2>&1 || fail "setup.sh demo exited with $?"
missing=$(grep -vxE 'cmake|python3' <<<"${listed[demo]}" | tr '\n' ' ' | sed 's/ $//')
grep -qx "sudo apt-get -o DPkg::Lock::Timeout=300 update -q" "$work/calls.log" ||
  fail "demo: no apt-get update through sudo with the lock timeout"
grep -qx "sudo apt-get -o DPkg::Lock::Timeout=300 install -y -q --no-install-recommends $missing" \
  "$work/calls.log" || fail "demo: not exactly the missing packages installed: $(cat "$work/calls.log")"
grep -q "locale-gen" "$work/calls.log" && fail "demo generated a locale"

INSTALLED=$everything LOCALES="C.utf8" setup ci >/dev/null 2>&1 || fail "setup.sh ci exited with $?"
grep -q "^sudo locale-gen" "$work/calls.log" || fail "ci without ru_RU.UTF-8 generated no locale"

((failures == 0)) || exit 1
echo "setup.sh: layers, arguments and installs as expected"
