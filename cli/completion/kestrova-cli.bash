# bash completion for kestrova-cli
#
# The commands and each command's options come from the tool's own help
# (kestrova-cli --help, kestrova-cli COMMAND --help), so that they are always
# those of the installed tool. The first argument after a command that works
# on an archive completes to .arch files.

_kestrova_cli_commands()
{
    kestrova-cli --help 2>/dev/null | awk '/^Commands:/ { on = 1; next } on && /^$/ { exit } on { print $1 }'
}

_kestrova_cli_options()
{
    kestrova-cli "$1" --help 2>/dev/null | awk '/^Options:/ { on = 1; next } on && $1 ~ /^--/ { print $1 }'
}

# The options of a command that take a value (--field NAME): the word after
# one of them is its value, not an argument of the command.
_kestrova_cli_value_options()
{
    kestrova-cli "$1" --help 2>/dev/null |
        awk '/^Options:/ { on = 1; next } on && $1 ~ /^--/ && $2 ~ /^[A-Z]/ { print $1 }'
}

_kestrova_cli()
{
    local cur prev words cword
    _init_completion -n = || return

    if [[ $cword -eq 1 ]]; then
        COMPREPLY=($(compgen -W "$(_kestrova_cli_commands) --help --version help" -- "$cur"))
        return
    fi
    local command=${words[1]}
    case $command in
    help)
        [[ $cword -eq 2 ]] && COMPREPLY=($(compgen -W "$(_kestrova_cli_commands)" -- "$cur"))
        return
        ;;
    esac

    case $prev in
    --forms)
        _filedir ifm
        return
        ;;
    --output | --key-file)
        _filedir
        return
        ;;
    --format)
        local formats="csv keepass-xml json"
        [[ $command == import ]] && formats="kdbx keepass-xml bitwarden-json csv"
        COMPREPLY=($(compgen -W "$formats" -- "$cur"))
        return
        ;;
    --classes)
        # A comma-separated list: complete its last member.
        local chosen=${cur%"${cur##*,}"}
        COMPREPLY=($(compgen -P "$chosen" -W "lower upper digits symbols" -- "${cur##*,}"))
        compopt -o nospace 2>/dev/null
        return
        ;;
    --length | --words | --seconds | --icon | --separator | --form | --field | --set | --wait | --into | --map)
        return
        ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$(_kestrova_cli_options "$command") --help --password-stdin" -- "$cur"))
        return
    fi

    # The archive: the first argument that is neither an option nor an
    # option's value.
    local i positional=0 valued=" $(_kestrova_cli_value_options "$command" | tr '\n' ' ') "
    for ((i = 2; i < cword; i++)); do
        if [[ ${words[i]} == -* ]]; then
            [[ $valued == *" ${words[i]} "* ]] && ((i++))
        else
            ((positional++))
        fi
    done
    if [[ $command != generate && $positional -eq 0 ]]; then
        _filedir arch
        return
    fi
    # The other copy to merge is an archive too; files for the commands
    # that read or write one.
    case $command in
    merge) [[ $positional -eq 1 ]] && _filedir arch ;;
    attach | picture | export | import) _filedir ;;
    esac
}
complete -F _kestrova_cli kestrova-cli
