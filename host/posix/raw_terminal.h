// A caller's line on a terminal (standard I/O on a pseudo-terminal, a serial
// device) runs in raw mode for the session: no echo, no line editing, no
// signals from keys, no CR/LF translation, no XON/XOFF of the kernel's own
// (the door does its own flow control).  The speed and the character format
// are the BBS's and stay as found.  The settings as found, and the
// descriptor's blocking mode, are put back whatever ends the program: a
// normal exit, an exit after Ctrl-Break or a signal, and the crash signals
// that can be caught (the program then dies of the same signal).
#pragma once

namespace host {

// Raw mode on `fd` when it is a terminal; false (and nothing changed) when
// it is not one.
bool make_terminal_raw(int fd);

// Non-blocking I/O on `fd` until the program ends, then its flags as found
// (standard input's file may be shared with the BBS or a shell).
bool make_nonblocking(int fd);

// Puts back what was found on `fd` now, before the line lets it go.
void restore_descriptor(int fd);

// True when descriptors `a` and `b` are both on one terminal.  The generic
// /dev/tty device stands for the controlling terminal, whatever its own
// device number says, so the terminals themselves are compared: the same
// device, or both the process's controlling terminal.
bool same_terminal(int a, int b);

// True when `fd` is the controlling terminal of a session this process
// leads: how a BBS that starts its doors with forkpty gives the door the
// caller's pseudo-terminal, whatever the door is told to do with it.
bool leads_session_on(int fd);

}  // namespace host
