#!/usr/bin/env bash
# Starts the real program in an X server, finds its main window, closes it and expects the
# program to end with status 0.
set -euo pipefail
source "$(dirname "$0")/xsession.sh"

start_program
close_and_expect_exit
echo "smoke: passed"
