// The sysop's two status rows at the bottom of the local screen.  Until the
// status pages are built these draw nothing.
#pragma once

void status_clear();
void status_refresh();
// Takes a sysop's extended key (scan code * 256); returns 1 when a sysop
// function took it.
int sysop_key(unsigned key);
