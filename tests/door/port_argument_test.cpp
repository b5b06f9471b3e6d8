// The port argument: the UART form into the driver's address, vector and
// mask bit, the FOSSIL form through the driver's two opening calls, the
// refusals, and arguments of any shape giving 0, 7 or 8.
#include "door/port_argument.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "door/door_session.h"
#include "door/serial.h"
#include "tests/door/door_pc.h"

using namespace door;

namespace {

using door_test::DoorPc;

// A FOSSIL on INT 14h that answers its signature to the opening calls it is
// told to, and remembers what it was asked.
struct FakeFossil {
  bool answers_1c = false;
  bool answers_04 = false;
  std::vector<std::uint16_t> calls;  // AH << 8 | DL
};
FakeFossil fake;

void fake_int14(pc::Regs& r) {
  fake.calls.push_back(static_cast<std::uint16_t>((r.ah() << 8) | r.dl()));
  if ((r.ah() == 0x1C && fake.answers_1c) || (r.ah() == 0x04 && fake.answers_04)) r.ax = 0x1954;
}

class PortArgument : public ::testing::Test {
 protected:
  void SetUp() override {
    fake = FakeFossil{};
    pc::setvect(0x14, fake_int14);
  }
  DoorPc pc;
};

TEST_F(PortArgument, UartFormSetsAddressVectorAndMask) {
  struct Case {
    const char* arg;
    std::uint16_t base;
    int irq;
  };
  const Case cases[] = {
      {"PORT:2F8:3", 0x2F8, 3},  {"port:3e8:4", 0x3E8, 4},                             // any case
      {"PORT:3F8:07", 0x3F8, 7},                                                       // two digits of the line
      {"PORT:2F8:0", 0x2F8, 0},  {"PORT:EFFF:2", 0xEFFF, 2}, {"PORT:3F8:", 0x3F8, 0},  // a missing line reads as 0
      {"PORT:3G8:4", 0x408, 4},                                                        // G is no digit: it counts 16
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    door_reset_state();
    EXPECT_EQ(parse_port_argument(c.arg), door_ok);
    EXPECT_EQ(door::state.serial.uart_base, c.base);
    EXPECT_EQ(door::state.serial.shown_base, c.base);
    EXPECT_EQ(door::state.serial.shown_irq, c.irq);
    EXPECT_EQ(door::state.serial.irq_vector, 8 + c.irq);
    EXPECT_EQ(door::state.serial.irq_mask_bit, 1 << c.irq);
    EXPECT_EQ(door::state.serial.explicit_port, 1);
    EXPECT_EQ(door::state.serial.fossil, 0);
    EXPECT_EQ(door::state.session.local_session, 0);
    EXPECT_TRUE(fake.calls.empty()) << "the UART form asks no FOSSIL";
  }
}

TEST_F(PortArgument, NoArgumentOrNoPortWordChangesNothing) {
  for (const char* arg : {static_cast<const char*>(nullptr), "", "COM1", "POR:3F8:4"}) {
    SCOPED_TRACE(arg ? arg : "none");
    door_reset_state();
    EXPECT_EQ(parse_port_argument(arg), door_ok);
    EXPECT_EQ(door::state.serial.explicit_port, 0);
    EXPECT_EQ(door::state.serial.uart_base, 0);
    EXPECT_EQ(door::state.session.port, 0);
    EXPECT_EQ(door::state.session.local_session, 0);
  }
}

TEST_F(PortArgument, SyntaxErrorsMarkTheSessionLocal) {
  const char* cases[] = {
      "PORT:3F8:9",  // no line above 7
      "PORT:3F8:12",
      "PORT:3F8",  // one colon
      "PORT",
      "PORT:3F8:4:1",  // three
      "PORT::3F8:4",
  };
  for (const char* arg : cases) {
    SCOPED_TRACE(arg);
    door_reset_state();
    EXPECT_EQ(parse_port_argument(arg), door_port_syntax);
    EXPECT_EQ(door::state.session.local_session, 1);
    EXPECT_EQ(door::state.serial.explicit_port, 0);
  }
}

// Only the first 12 characters are searched for colons, and only the first
// 15 looked at.
TEST_F(PortArgument, ColonsBeyondTheTwelfthCharacterDoNotCount) {
  EXPECT_EQ(parse_port_argument("PORT:3F8:4  :"), door_ok);
  EXPECT_EQ(door::state.serial.irq_mask_bit, 0x10);
  door_reset_state();
  EXPECT_EQ(parse_port_argument("PORT:3F8    :4"), door_port_syntax) << "the second colon is the 13th character";
}

TEST_F(PortArgument, FossilFormOpensThroughTheDriver) {
  struct Case {
    const char* arg;
    bool answers_1c, answers_04;
    int code;
    int port;
    std::uint8_t init_function;
    std::vector<std::uint16_t> calls;
  };
  const Case cases[] = {
      {"PORT:F:1", true, false, door_ok, 0, 0x1C, {0x1C00}},
      {"port:f:2", false, true, door_ok, 1, 0x04, {0x1C01, 0x0401}},
      {"PORT:F:1", false, false, door_no_fossil, 0, 0x04, {0x1C00, 0x0400}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.arg) + (c.answers_1c ? " 1Ch" : "") + (c.answers_04 ? " 04h" : ""));
    door_reset_state();
    fake = FakeFossil{};
    fake.answers_1c = c.answers_1c;
    fake.answers_04 = c.answers_04;
    EXPECT_EQ(parse_port_argument(c.arg), c.code);
    EXPECT_EQ(door::state.session.port, c.port);
    EXPECT_EQ(door::state.serial.fossil_init_function, c.init_function);
    EXPECT_EQ(fake.calls, c.calls);
    bool ok = c.code == door_ok;
    EXPECT_EQ(door::state.serial.fossil, ok ? 1 : 0);
    EXPECT_EQ(door::state.serial.port_open, ok ? 1 : 0);
    EXPECT_EQ(door::state.session.local_session, ok ? 0 : 1);
  }
}

// Whatever a BBS or a sysop puts there, the answer is 0, 7 or 8.
TEST_F(PortArgument, ArgumentsOfAnyShapeGiveAKnownCode) {
  fake.answers_1c = true;
  std::mt19937 rng(20261223);
  const std::string alphabet = "PORTport:F0123456789ABCDEFGxyz \x01\xff-";
  for (int round = 0; round < 5000; ++round) {
    std::string arg = round % 2 ? "PORT:" : "";
    int length = static_cast<int>(rng() % 24);
    for (int i = 0; i < length; ++i) arg += alphabet[rng() % alphabet.size()];
    SCOPED_TRACE(arg);
    door_reset_state();
    int code = parse_port_argument(arg.c_str());
    ASSERT_TRUE(code == door_ok || code == door_port_syntax || code == door_no_fossil) << code;
    if (door::state.serial.explicit_port) {
      ASSERT_LT(door::state.serial.shown_irq, 8);
    }
  }
}

}  // namespace
