#!/usr/bin/env bash
# Manual check of the interactive dialogue (mode 3) at a real terminal; not part of the CTest suite.
#
# Starts mutfreq in a tmux pane on a private tmux server and answers every prompt of the dialogue
# with send-keys, but only once capture-pane shows that prompt as the last text on the screen, with
# nothing typed after it: the proof that the prompt was printed (and flushed) before the program
# waited for its answer. The session goes through a wrong progenitor pair, a ge below 0.001, a table
# that is rejected with 'n' and entered again, and then the report. A prompt that does not appear
# within 10 seconds fails the check (as it does for a program that leaves its prompt unflushed).
#
# Run from the top of the repository, after building the program (needs tmux):
#     tests/classic/terminal_session.sh [path/to/mutfreq]      (default: build/default/mutfreq)
# It prints a transcript (each prompt seen, each answer typed) and the final screen; exit code 0
# when the whole dialogue ran to the report and the program ended with exit code 0.
set -euo pipefail

exe=$(realpath "${1:-build/default/mutfreq}")
socket="mutfreq-terminal-$$"
session=dialogue
timeout_s=10

tmux_() { tmux -L "$socket" "$@"; }
cleanup() { tmux_ kill-server 2>/dev/null || true; }
trap cleanup EXIT

# The whole pane, history included, wrapped lines joined, trailing blank lines dropped.
screen() { tmux_ capture-pane -p -J -S - -t "$session" | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}'; }

# Waits until the last line on the screen ends with the prompt (trailing blanks ignored): the
# prompt is there and nothing has been typed after it yet.
wait_for_prompt() {
    local prompt="${1%"${1##*[! ]}"}" deadline=$((SECONDS + timeout_s)) last
    while :; do
        last=$(screen | tail -n 1)
        last="${last%"${last##*[! ]}"}"
        if [[ "$last" == *"$prompt" ]]; then
            printf '%s  prompt on screen: "%s"\n' "$(date +%T.%N | cut -c1-12)" "$prompt"
            return 0
        fi
        if ((SECONDS >= deadline)); then
            printf 'FAIL: prompt "%s" did not appear; last line: "%s"\n' "$prompt" "$last"
            screen
            exit 1
        fi
        sleep 0.05
    done
}

type_answer() {
    tmux_ send-keys -t "$session" -l "$1"
    tmux_ send-keys -t "$session" Enter
    printf '%s  typed: "%s"\n' "$(date +%T.%N | cut -c1-12)" "$1"
}

answer() {
    wait_for_prompt "$1"
    type_answer "$2"
}

# Waits until some line of the screen contains the text.
wait_for_text() {
    local deadline=$((SECONDS + timeout_s))
    until screen | grep -qF -- "$1"; do
        if ((SECONDS >= deadline)); then
            printf 'FAIL: "%s" did not appear\n' "$1"
            screen
            exit 1
        fi
        sleep 0.05
    done
    printf '%s  on screen: "%s"\n' "$(date +%T.%N | cut -c1-12)" "$1"
}

# The pane's shell runs the program and then prints its exit code; the pane stays after that, so
# that the last screen can be read.
tmux_ -f /dev/null new-session -d -s "$session" -x 200 -y 50 "exec sleep 3600"
tmux_ set-option -g remain-on-exit on
tmux_ respawn-pane -k -t "$session" \
    "'$exe'; echo \"[mutfreq exited with code \$?]\""
shell_pid=$(tmux_ display-message -p -t "$session" '#{pane_pid}')

# No prompt comes before the mode character: wait until the program is running, then select mode 3.
deadline=$((SECONDS + timeout_s))
until pgrep -P "$shell_pid" -x "$(basename "$exe")" >/dev/null; do
    ((SECONDS < deadline)) || {
        echo "FAIL: mutfreq did not start"
        exit 1
    }
    sleep 0.05
done
printf '%s  mutfreq running, waiting for the mode character\n' "$(date +%T.%N | cut -c1-12)"
type_answer 3

progenitors="Enter the size of the 2 progenitor alleles. If the subject is homozygous, enter the size of the 1 progenitor twice."
answer "Enter the number of runs (number of dna amounts):" 3
answer "Enter the number of alleles seen:" 3
answer "Enter the sizes of the 3 alleles:" "88 94 98"
answer "$progenitors" "94 99"
answer "$progenitors" "94 98"
answer "Expected ge for run 1:" 0.0005
answer "Expected ge for run 1:" 0.75
answer "Expected ge for run 2:" 0.75
answer "Expected ge for run 3:" 0.75
answer "Replicates for run 1:" 120
answer "Replicates for run 2:" 120
answer "Replicates for run 3:" 88
answer "alleles seen for run 1:" "3 66 88"
answer "alleles seen for run 2:" "5 60 55"
answer "alleles seen for run 3:" "3 63 87"
answer "is this correct? (y/n) " n
answer "alleles seen for run 1:" "3 66 88"
answer "alleles seen for run 2:" "5 60 55"
answer "alleles seen for run 3:" "3 63 88"
answer "is this correct? (y/n) " y
wait_for_text "bootsrap SE:"
wait_for_text "[mutfreq exited with code"

echo "---- final screen ----"
screen
screen | grep -qF "[mutfreq exited with code 0]"
