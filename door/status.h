// The sysop's two status rows at the bottom of the local screen (rows 24 and
// 25): the main page about the caller, the help page of the sysop's keys and
// the comm status page, drawn through the BIOS only, so that the caller never
// receives a byte of them.
#pragma once

namespace door {

// status_page values.
namespace status {
constexpr int kMain = 1;
constexpr int kHelp = 2;
constexpr int kComm = 3;
constexpr int kNextFlag = 5;  // the sysop-next flag alone (Alt-N, Alt-X)
constexpr int kBlank = 6;     // both rows blanked (status_clear)
}  // namespace status

// Screen attributes of the rows.
namespace status_attr {
constexpr int kRow = 0x70;    // black on light grey
constexpr int kNode = 0x0B;   // light cyan on black
constexpr int kAlert = 0xF0;  // blinking black on light grey: the flag, FLOW, TQUEUE FULL
}  // namespace status_attr

// Draws the page named by status_page; the caller sets status_busy back to 0.
void status_draw();
// The main page again (the minute's redraw, after a toggle, after the shell),
// when nothing else is drawing and the local screen is on.
void status_refresh();
// Blanks both rows (status_page keeps its value).
void status_clear();
// Alt-H: main, help, comm status, main again.
void status_next_page();
// Alt-N ('N') and Alt-X ('X'): the BBS's sysop-next flag of a PCBOARD.SYS
// session, set to the letter or back to a blank.
void status_toggle_next_flag(char letter);

}  // namespace door
