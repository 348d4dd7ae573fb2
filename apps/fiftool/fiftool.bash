# bash completion for fiftool. The commands and each command's options are read from
# fiftool's own --help, so this file never falls behind the program.

_fiftool_options() {
  "$1" "$2" --help 2>/dev/null | grep -oE -- '(^|[ ,])--?[A-Za-z][-A-Za-z]*' | tr -d ' ,'
}

_fiftool() {
  local cur prev words cword
  _init_completion || return
  local tool=${words[0]}

  if ((cword == 1)); then
    local commands
    commands=$("$tool" --help 2>/dev/null | sed -n 's/^  fiftool \([a-z]*\) .*/\1/p')
    COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
    return
  fi

  local command=${words[1]}
  case $prev in
  -o | --output) _filedir; return ;;
  -d | --output-dir) _filedir -d; return ;;
  -F | --format) COMPREPLY=($(compgen -W "bmp png ppm" -- "$cur")); return ;;
  -j | --threads | -n | --passes | -r | --range | -s | --step | -p | --parameters | --scale | \
    --width | --height | --lambda | --size | --bpp | --psnr | --iterations | --candidates | \
    --max-scale | --blend | --polish)
    return ;;
  esac

  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$(_fiftool_options "$tool" "$command")" -- "$cur"))
    return
  fi
  case $command in
  decode | info) _filedir fif ;;
  encode) _filedir '@(bmp|png|jpg|jpeg|ppm|pgm|pnm)' ;;
  *) _filedir ;;
  esac
} && complete -F _fiftool fiftool
