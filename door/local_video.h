// The PC's own screen: the text window above the two status rows, kept by
// hooks on INT 10h and INT 21h; and the door's BIOS writing primitives with a
// current attribute.
#pragma once

#include <cstdint>

#include "door/door_state.h"
#include "pc/pc.h"

namespace door {

void video_gotoxy(int row, int column);  // 1-based
void video_set_attr(int attribute);
int video_get_attr();
void video_putc(std::uint8_t c);
void video_puts(const char* s);
void video_put_char(std::uint8_t c);
void video_clear_all();
void video_open_full();
void video_close_window();
int video_cursor_row();  // 1-based
int video_cursor_col();  // 1-based

void video_hook(pc::Regs& r);
void dos_hook(pc::Regs& r);

}  // namespace door
