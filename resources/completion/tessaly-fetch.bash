# bash completion for tessaly-fetch: its options, the folder and file of -d and --sources, the
# source names of `tessaly-fetch --list` (of the --sources file given on the line) and the day
# words; with --all anywhere on the line, no source name is taken.

# A word of the line as the shell would pass it, for the plain cases: quotes and backslashes
# dropped, a leading ~/ made the home folder. Nothing on the line is ever run.
_tessaly_fetch_dequote()
{
    local word=$1
    word=${word//\\/}
    word=${word//\"/}
    word=${word//\'/}
    [[ $word == "~/"* ]] && word=$HOME/${word#"~/"}
    printf '%s' "$word"
}

# The names of the sources, one a line, from the sources file of the line when it names one.
_tessaly_fetch_source_names()
{
    local -a list=(--list)
    [[ -n $1 ]] && list+=(--sources "$1")
    "${2:-tessaly-fetch}" "${list[@]}" 2>/dev/null | cut -f2
}

_tessaly_fetch()
{
    local cur prev words cword split
    _init_completion -s || return

    case $prev in
        -d | --dir)
            _filedir -d
            return
            ;;
        --sources)
            _filedir
            return
            ;;
        --proxy | --timeout | --delay | --retries | --max-failures)
            return
            ;;
    esac
    $split && return

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '-d --dir --all --missing --sources --list --skip-existing --proxy
            --no-proxy --json --no-history --delay --retries --max-failures --follow-redirects -q --quiet
            --timeout -h --help --version' -- "$cur"))
        return
    fi

    # Which argument the word is: options and the values they take do not count.
    local i sources= positional=0
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            -h | --help | --version | --list) return ;;
            -d | --dir | --proxy | --timeout | --delay | --retries | --max-failures) ((i++)) ;;
            --sources)
                ((i++))
                sources=${words[i]}
                ;;
            --sources=*) sources=${words[i]#--sources=} ;;
            --) ;;
            -*) ;;
            *) ((positional++)) ;;
        esac
    done
    sources=$(_tessaly_fetch_dequote "$sources")
    # --all takes the days alone: they come one place earlier.
    for ((i = 1; i < ${#words[@]}; i++)); do
        [[ $i != "$cword" && ${words[i]} == --all ]] && ((positional++))
    done

    case $positional in
        0)
            # Names may hold blanks: they are matched against the word as typed, less its quoting,
            # and readline quotes the one it puts in as it quotes a file name.
            local word name
            word=$(_tessaly_fetch_dequote "$cur")
            local IFS=$'\n'
            COMPREPLY=()
            for name in $(_tessaly_fetch_source_names "$sources" "$(_tessaly_fetch_dequote "${words[0]}")"); do
                [[ $name == "$word"* ]] && COMPREPLY+=("$name")
            done
            compopt -o filenames 2>/dev/null
            ;;
        1 | 2)
            COMPREPLY=($(compgen -W 'today yesterday' -- "$cur"))
            ;;
    esac
} &&
    complete -F _tessaly_fetch tessaly-fetch
