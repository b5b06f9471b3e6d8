// A text from outside (a caller's name, a setting's value, a path) as it may
// stand in a message for the sysop: on a terminal, in the call log, in the
// system's log.  The control codes of both sets, C0 (00h-1Fh), DEL and C1
// (80h-9Fh, which a terminal may take as ESC [ and the like), show as \xNN,
// so that nothing in the text can act on the terminal that shows it or
// split its line; and a very long text is cut in its middle, with "..."
// where it was cut, so that one line stays one readable line.  Bytes
// A0h-FFh (the code page's letters) and backslashes stay as they are.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace textmode {

// The default length a text keeps: a long path's start and its file name.
constexpr std::size_t kLogTextMax = 200;

// `text` escaped and, past `max` bytes, cut to its first and last bytes.
std::string log_text(std::string_view text, std::size_t max = kLogTextMax);

}  // namespace textmode
