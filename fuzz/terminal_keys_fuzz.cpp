// libFuzzer target for the sysop's key input: the input is the bytes a
// terminal sends, decoded key by key as the view's reader does (the first
// byte's low bit says whether the line fell quiet after them, which settles
// a lone Esc).  The target aborts when a decode takes more bytes than there
// are, or stops taking bytes while a whole key is there to take.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "host/terminal_keys.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  bool quiet = data[0] & 1;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  while (!bytes.empty()) {
    host::TerminalKey k = host::decode_terminal_key(bytes, quiet);
    if (k.length > bytes.size()) std::abort();
    if (k.length == 0) {
      // Waiting for more is only right while the line has not fallen quiet.
      if (quiet) std::abort();
      break;
    }
    bytes.remove_prefix(k.length);
  }
  return 0;
}
