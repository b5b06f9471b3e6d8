// The farewell screen that ends every orderly session.
#pragma once

// The farewell; closes the door and ends the program (exit code 0).
void closing_screen();
