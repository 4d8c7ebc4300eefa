# Bash completion for quarnel-cli.
#
# The options, which of them take a value, and the values of the enumerated ones are read
# from the program's own --help at each completion, so an option added to the program
# completes without a change here. Help lines look like
#   -o,--output TEXT   /   --mode TEXT:{real,real-inv,fm}=real   /   --rate TEXT:HZ=48000
#   /   -q,--quiet
# names, then (for an option that takes a value) its type, the set of allowed values in
# braces and the default. An option completes its values when its help shows them as such a
# set, else its default when it shows one; a text option with neither completes file names.

# Prints one line per option name in the help of the program $1: "NAME TYPE VALUE...",
# TYPE "-" for a flag, the values being the allowed set or else the default.
_quarnel_cli_options() {
    local line names type details values value name
    local pattern='^ {1,4}(-[^ ]+)( ([A-Z][A-Z0-9_]*)([^ ]*))?( |$)'
    while IFS= read -r line; do
        [[ $line =~ $pattern ]] || continue
        names=${BASH_REMATCH[1]}
        type=${BASH_REMATCH[3]:--}
        details=${BASH_REMATCH[4]}
        values=""
        if [[ $details =~ \{([^}]*)\} ]]; then
            # A mapping shows "name->value"; the user types the name.
            for value in ${BASH_REMATCH[1]//,/ }; do
                values+=" ${value%%->*}"
            done
        elif [[ $details =~ =([^=]+)$ ]]; then
            # "TEXT=48000", or with a validator's name "TEXT:HZ=48000"
            values=" ${BASH_REMATCH[1]}"
        fi
        for name in ${names//,/ }; do
            printf '%s %s%s\n' "$name" "$type" "$values"
        done
    done < <("$1" --help 2>/dev/null)
}

_quarnel_cli() {
    local cur prev words cword split=false
    if declare -F _init_completion >/dev/null; then
        _init_completion -s || return
    else
        # Without the bash-completion package: "--mode=f" arrives as "--mode" "=" "f".
        cur=${COMP_WORDS[COMP_CWORD]}
        prev=${COMP_WORDS[COMP_CWORD - 1]}
        if [[ $cur == = ]]; then
            cur="" split=true
        elif [[ $prev == = && COMP_CWORD -ge 2 ]]; then
            prev=${COMP_WORDS[COMP_CWORD - 2]} split=true
        fi
    fi

    local table name type values
    table=$(_quarnel_cli_options "$1")
    COMPREPLY=()

    if [[ $prev == -* ]]; then
        while read -r name type values; do
            [[ $name == "$prev" ]] || continue
            [[ $type == - ]] && break # a flag: the word after it is a new one
            if [[ -n $values ]]; then
                COMPREPLY=($(compgen -W "$values" -- "$cur"))
            elif [[ $type == TEXT || $type == FILE || $type == PATH ]]; then
                compopt -o filenames 2>/dev/null
                COMPREPLY=($(compgen -f -- "$cur"))
            fi
            return 0
        done <<<"$table"
    fi
    [[ $split == true ]] && return 0

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$(cut -d' ' -f1 <<<"$table")" -- "$cur"))
        return 0
    fi
    compopt -o filenames 2>/dev/null
    COMPREPLY=($(compgen -f -- "$cur"))
}

complete -F _quarnel_cli quarnel-cli
