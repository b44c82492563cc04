# What the Wine tests in a real window share, on top of ../app/xsession.sh (source that first):
# the program chooses its own platform, the Windows one; Alt+F4 asks its window to close, as the
# close box does; the system's file and folder dialogs take a typed path.
unset QT_QPA_PLATFORM

close_window() {
    x windowfocus --sync "$1"
    x key --clearmodifiers alt+F4
}
closer=close_window

# The system's dialogs have no completion list: their file name field has the focus when they
# open, and Return takes what was typed.
#   type_into_system_dialog TEXT WHAT
type_into_system_dialog() {
    eventually "$2" find_dialog
    x windowfocus --sync "$dialog"
    x type --delay 20 "$1"
    x key Return
    eventually "$2 to close" dialog_gone
}
