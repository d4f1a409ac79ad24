# Shell helpers for the tests that run the real program against the local chat server:
# ending the processes a test started, and the chat server with two accounts on a loopback
# address of the test's own. Source it; it only defines functions.

# True while PID runs; a child that has ended but is not reaped yet counts as ended.
alive() {
    local stat
    { read -r stat <"/proc/$1/stat"; } 2>/dev/null || return 1
    stat=${stat##*) }
    [[ ${stat%% *} != Z ]]
}

# Ends one process that the test started: TERM, then KILL after 3 s; reaps it.
stop() {
    local pid=$1 i
    [[ -n $pid ]] || return 0
    if alive "$pid"; then
        kill -TERM "$pid" 2>/dev/null || true
        for ((i = 0; i < 30; i++)); do
            alive "$pid" || break
            sleep 0.1
        done
        if alive "$pid"; then kill -KILL "$pid" 2>/dev/null || true; fi
    fi
    wait "$pid" 2>/dev/null || true
}

# start_chat_server CHATSERVER DIR PREFIX NAME1 NAME2
# Gives both accounts fresh random passwords (DIR/accounts.txt, readable by the owner only)
# and starts the chat server on port 6112 of PREFIX.B.C, B and C drawn at random, so that
# other tests on port 6112 do not get in the way; a taken address is skipped. Its log goes
# to DIR/chatserver.log, its errors to DIR/chatserver.err. Sets chat_server_pid,
# chat_address, chat_name1/2 and chat_password1/2; false when no attempt listened.
start_chat_server() {
    local exe=$1 dir=$2 prefix=$3 attempt i
    chat_name1=$4 chat_name2=$5
    chat_password1=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
    chat_password2=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
    (umask 077 && printf '%s %s\n%s %s\n' "$chat_name1" "$chat_password1" "$chat_name2" "$chat_password2" \
        >"$dir/accounts.txt")
    for ((attempt = 0; attempt < 5; attempt++)); do
        chat_address="$prefix.$((RANDOM % 250 + 1)).$((RANDOM % 250 + 1))"
        "$exe" --listen "$chat_address" --port 6112 --accounts "$dir/accounts.txt" --no-quota \
            --login-timeout 0 >"$dir/chatserver.log" 2>"$dir/chatserver.err" </dev/null &
        chat_server_pid=$!
        for ((i = 0; i < 100; i++)); do
            [[ $(head -n 1 "$dir/chatserver.log" 2>/dev/null) == "LISTENING $chat_address 6112" ]] && return 0
            alive "$chat_server_pid" || break
            sleep 0.1
        done
        stop "$chat_server_pid"
    done
    chat_server_pid=""
    return 1
}

# write_bot_config FILE INTERVAL_MS HOME1 HOME2
# A Config.ini, readable by the owner only, for the two accounts of start_chat_server.
write_bot_config() {
    (umask 077 && cat >"$1") <<INI
[Bot1]
Username=$chat_name1
Password=$chat_password1
Server=$chat_address
Home=$3
Interval=$2

[Bot2]
Username=$chat_name2
Password=$chat_password2
Server=$chat_address
Home=$4
Interval=$2
INI
}
