// libFuzzer target for the caller's side of the door's UART driver: any byte
// stream, with floods, modem-line changes and the door reading and sending
// between them.  It aborts when the script finds the driver outside its
// limits (fuzz/uart_receive_script.h says which).
#include <cstdio>
#include <cstdlib>

#include "fuzz/uart_receive_script.h"

using namespace door;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string broken = uart_fuzz::run_uart_receive_script(data, size);
  if (!broken.empty()) {
    std::fprintf(stderr, "uart receive: %s\n", broken.c_str());
    std::abort();
  }
  return 0;
}
