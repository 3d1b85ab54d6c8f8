#!/usr/bin/env bash
# Writes the bash completion of vistereon-cli from the tool's own help, so it
# offers exactly the commands, options and layout names the tool accepts:
#   scripts/make-bash-completion.sh path/to/vistereon-cli OUTPUT
# Layout and display names are offered in the form a shell takes without
# quoting (lower case, words joined by '-'); the tool ignores case, spaces and
# the characters / - _ ( ) when it matches a name.
set -euo pipefail
cli=$1
out=$2
export SDL_AUDIODRIVER=dummy

# "  combine          Encode a pair ..." -> the command names, one or two words.
commands=()
while read -r first second _; do
  if [ -n "$second" ] && "$cli" "$first" "$second" --help 2>/dev/null | head -1 |
      grep -q "^Usage: vistereon-cli $first $second "; then
    commands+=("$first $second")
  else
    commands+=("$first")
  fi
done < <("$cli" --help | sed -n '/^Commands:/,/^$/p' | sed -n 's/^  \([a-z]\)/\1/p')

slug() { tr 'A-Z' 'a-z' | sed -e 's#[ /_]#-#g' -e 's#[()]##g' -e 's#--*#-#g' -e 's#^-##' -e 's#-$##'; }
# "%2d  %-32s layout|display": the name in columns 5-36, the kind from 38.
names_of() { "$cli" formats | awk -v k="$1" 'substr($0, 38, length(k)) == k {n = substr($0, 5, 32); sub(/ +$/, "", n); print n}'; }
layouts=$(names_of layout | slug | tr '\n' ' ')
displays=$(names_of display | slug | tr '\n' ' ')
types=$("$cli" combine --help | sed -n 's/^Types: \(.*\) (or 0-7)$/\1/p')

mkdir -p "$(dirname "$out")"
tmp=$(mktemp "$out.XXXXXX")
trap 'rm -f "$tmp"' EXIT
{
  echo "# bash completion for vistereon-cli, made from its help by scripts/make-bash-completion.sh."
  echo "_vistereon_cli_layouts='$layouts'"
  echo "_vistereon_cli_displays='$displays'"
  echo "_vistereon_cli_types='$types'"
  echo
  echo "# The options of a command: NAME or NAME=VALUE-KIND."
  echo "_vistereon_cli_options() {"
  echo "  case \"\$1\" in"
  for c in "${commands[@]}"; do
    # "  --to FORMAT            ..." -> --to=FORMAT ; "  --fast ..." -> --fast
    # shellcheck disable=SC2086
    help=$("$cli" $c --help)
    opts=$(sed -n '/^Options:/,/^$/p' <<<"$help" |
           sed -n 's/^  \(--[a-z0-9-]*\)\( \([^ ]*\)\)\{0,1\} .*/\1=\3/p' | sed 's/=$//' | tr '\n' ' ')
    # Options that take a display type as well as a layout: FORMAT+.
    for d in $(sed -n 's/^Display types (\(.*\) only):$/\1/p' <<<"$help" | tr ',' ' '); do
      opts=$(sed "s/\(^\| \)$d=[^ ]*/\1$d=FORMAT+/" <<<"$opts")
    done
    echo "    '$c') echo '$opts' ;;"
  done
  echo "  esac"
  echo "}"
  echo
  echo "_vistereon_cli_first_words='$(printf '%s\n' "${commands[@]}" | cut -d' ' -f1 | sort -u | tr '\n' ' ')--help --version'"
  echo "_vistereon_cli_second_words() {"
  echo "  case \"\$1\" in"
  for first in $(printf '%s\n' "${commands[@]}" | awk 'NF == 2 {print $1}' | sort -u); do
    echo "    $first) echo '$(printf '%s\n' "${commands[@]}" | awk -v f="$first" '$1 == f && NF == 2 {print $2}' | tr '\n' ' ')' ;;"
  done
  echo "  esac"
  echo "}"
  cat <<'BODY'

_vistereon_cli() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=""
  [ "$COMP_CWORD" -gt 0 ] && prev=${COMP_WORDS[COMP_CWORD-1]}
  COMPREPLY=()
  if [ "$COMP_CWORD" -eq 1 ]; then
    mapfile -t COMPREPLY < <(compgen -W "$_vistereon_cli_first_words" -- "$cur")
    return
  fi
  local command=${COMP_WORDS[1]} seconds
  seconds=$(_vistereon_cli_second_words "$command")
  if [ -n "$seconds" ]; then
    if [ "$COMP_CWORD" -eq 2 ]; then
      mapfile -t COMPREPLY < <(compgen -W "$seconds --help" -- "$cur")
      return
    fi
    command="$command ${COMP_WORDS[2]}"
  fi
  local options option kind=""
  options=$(_vistereon_cli_options "$command")
  for option in $options; do
    if [ "${option%%=*}" = "$prev" ] && [ "$option" != "$prev" ]; then kind=${option#*=}; fi
  done
  case "$kind" in
    FORMAT | FORMAT+)
      local names=$_vistereon_cli_layouts
      [ "$kind" = "FORMAT+" ] && names="$names $_vistereon_cli_displays"
      mapfile -t COMPREPLY < <(compgen -W "$names" -- "$cur")
      return ;;
    T) mapfile -t COMPREPLY < <(compgen -W "$_vistereon_cli_types" -- "$cur"); return ;;
    "") ;;
    *) mapfile -t COMPREPLY < <(compgen -f -- "$cur"); return ;;
  esac
  if [[ "$cur" == -* ]]; then
    local names=""
    for option in $options; do names="$names ${option%%=*}"; done
    mapfile -t COMPREPLY < <(compgen -W "$names" -- "$cur")
    return
  fi
  mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}
complete -o filenames -F _vistereon_cli vistereon-cli
BODY
} > "$tmp"
mv "$tmp" "$out"
trap - EXIT
