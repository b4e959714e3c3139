#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The desktop's session bus daemon (desktop.sh hands it to dbus-run-session):
# dbus-daemon itself, less the one line it prints when it runs as root and may
# not raise its file descriptor limit (a container, a CI machine). That limit
# is for a system bus; a test's bus has a handful of clients.
#
# The filter must not hold the pipe dbus-run-session reads the bus address
# from (--print-address FD): it waits for that pipe's end.
address_fd=
previous=
for arg in "$@"; do
    case $arg in
    --print-address=*) address_fd=${arg#*=} ;;
    *) [ "$previous" = --print-address ] && address_fd=$arg ;;
    esac
    previous=$arg
done
exec dbus-daemon "$@" 2> >(
    [[ $address_fd =~ ^[0-9]+$ ]] && eval "exec $address_fd>&-"
    exec grep --line-buffered -v 'Failed to set fd limit to ' >&2
)
