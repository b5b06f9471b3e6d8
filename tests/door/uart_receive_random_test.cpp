// The UART receive fuzz target's script on seeded random bytes, so the
// normal suite makes the same checks on every run: floods, NULs and FFh,
// Ctrl-S and Ctrl-K, modem lines coming and going, and the door reading and
// sending between them.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "fuzz/uart_receive_script.h"

using namespace door;

namespace {

TEST(UartReceiveScript, RandomCallersLeaveTheDriverWithinItsLimits) {
  for (std::uint32_t seed = 1; seed <= 200; ++seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> script(1 + rng() % 600);
    for (auto& b : script) b = static_cast<std::uint8_t>(rng());
    // Most runs keep the carrier: a script whose modem step drops it ends early.
    if (seed % 4 != 0) {
      for (std::size_t i = 0; i + 1 < script.size(); ++i) {
        if ((script[i] & 7) == 6) script[i + 1] |= 0x80;
      }
    }
    std::string broken = uart_fuzz::run_uart_receive_script(script.data(), script.size());
    EXPECT_EQ(broken, "") << "seed " << seed;
  }
}

TEST(UartReceiveScript, FloodOfNulsAndFfsWhileTheDoorReadsSlowly) {
  std::vector<std::uint8_t> script;
  for (int round = 0; round < 40; ++round) {
    script.insert(script.end(), {0xFB, 0x00, 0xFB, 0xFF, 0x04, 0x05});  // two floods, 1 ms, one read
  }
  EXPECT_EQ(uart_fuzz::run_uart_receive_script(script.data(), script.size()), "");
}

}  // namespace
