#!/usr/bin/env bash
# The completion file loads in bash and completes commands, options and values from
# the program's own --help.
set -euo pipefail
tool=$1
completion=$2
if [ ! -f /usr/share/bash-completion/bash_completion ]; then
  echo "bash-completion is not installed" >&2
  exit 77
fi
source /usr/share/bash-completion/bash_completion
source "$completion"
complete -p fiftool | grep -q _fiftool

complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="${COMP_WORDS[*]}"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _fiftool
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
}

expect() {
  local got=$1 want=$2
  [[ " $got" == *" $want "* ]] || { echo "completion of $3: '$got' lacks '$want'" >&2; exit 1; }
}

got=$(complete_words "$tool" "")
for c in encode decode info compare; do expect "$got" "$c" "commands"; done
expect "$(complete_words "$tool" "de")" decode "de"
got=$(complete_words "$tool" encode --th)
expect "$got" --threads "encode --th"
got=$(complete_words "$tool" decode --)
for o in --passes --format --output --output-dir --scale --help; do expect "$got" "$o" "decode --"; done
expect "$(complete_words "$tool" decode x.fif --format p)" png "--format p"
echo "completion ok"
