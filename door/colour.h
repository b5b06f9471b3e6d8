// The door's colours, by name.
#pragma once

namespace door {

// The door's colours: an index into door_colour_table, whose ANSI sequence
// the caller gets, and the PC text attribute the local screen shows.
enum DoorColour : int {
  colour_black = 0,  // ESC[0m to the caller: all attributes off
  colour_blue = 1,
  colour_green = 2,
  colour_cyan = 3,
  colour_red = 4,
  colour_magenta = 5,
  colour_brown = 6,
  colour_grey = 7,  // light grey: what a caller without colour gets
  colour_dark_grey = 8,
  colour_light_blue = 9,
  colour_light_green = 10,
  colour_light_cyan = 11,
  colour_light_red = 12,
  colour_light_magenta = 13,
  colour_yellow = 14,
  colour_white = 15,
  colour_black_on_grey = 16,
  colour_red_on_grey = 17,
};
constexpr int kDoorColourCount = 18;

}  // namespace door
