// The keyboard BIOS: the 15-key buffer, INT 16h's read, peek and shift flags,
// and the idle sleep behind "no key" answers.
#include "pc/bios_keyboard.h"

#include <gtest/gtest.h>

#include <deque>

#include "pc/machine.h"

namespace pc {
namespace {

// A sysop's keyboard that hands over its keys only once the machine has
// slept (as a key typed while the door idles wakes it).
class ScriptedConsole : public backend::Console {
 public:
  explicit ScriptedConsole(const Machine*& m) : machine_(m) {}
  void present(const textmode::Screen&) override {}
  bool poll_key(backend::KeyEvent& key) override {
    if (keys.empty() || !machine_ || machine_->host_sleeps() < after_sleeps) return false;
    key.code = keys.front();
    keys.pop_front();
    return true;
  }
  std::deque<std::uint16_t> keys;
  std::uint64_t after_sleeps = 0;

 private:
  const Machine*& machine_;
};

class BiosKeyboardTest : public ::testing::Test {
 protected:
  Regs call(std::uint8_t ah) {
    Regs r;
    r.set_ah(ah);
    int86(vec::kKeyboard, r);
    return r;
  }
  const Machine* running = nullptr;
  ScriptedConsole console{running};
  backend::VirtualClock clock;
  backend::Host host{clock, &console};
  Machine m{host};
  void SetUp() override { running = &m; }
};

TEST_F(BiosKeyboardTest, FifteenKeysFitAndTheSixteenthIsLost) {
  for (int i = 0; i < BiosKeyboard::kCapacity; ++i)
    EXPECT_TRUE(m.keyboard.push(static_cast<std::uint16_t>(0x1E00 + i)));
  EXPECT_FALSE(m.keyboard.push(0x3B00));
  EXPECT_EQ(m.keyboard.count(), 15);
  EXPECT_EQ(m.keyboard.lost(), 1u);
  for (int i = 0; i < BiosKeyboard::kCapacity; ++i) EXPECT_EQ(call(keyboard_fn::kRead).ax, 0x1E00 + i);
  EXPECT_EQ(m.keyboard.count(), 0);
  // The ring goes round: the freed slots take keys again, in order.
  for (std::uint16_t k : {0x1C0D, 0x011B}) EXPECT_TRUE(m.keyboard.push(k));
  EXPECT_EQ(call(keyboard_fn::kReadExtended).ax, 0x1C0D);
  EXPECT_EQ(call(keyboard_fn::kRead).ax, 0x011B);
}

TEST_F(BiosKeyboardTest, PeekLeavesTheKeyAndClearsTheZeroFlag) {
  m.keyboard.push(0x2368);  // 'h'
  for (std::uint8_t fn : {keyboard_fn::kPeek, keyboard_fn::kPeekExtended}) {
    Regs r = call(fn);
    EXPECT_FALSE(r.zero);
    EXPECT_EQ(r.ax, 0x2368);
  }
  EXPECT_EQ(m.keyboard.count(), 1);
  EXPECT_EQ(call(keyboard_fn::kRead).ax, 0x2368);
  Regs r = call(keyboard_fn::kPeek);
  EXPECT_TRUE(r.zero);
}

TEST_F(BiosKeyboardTest, NoKeyPollsSleepUntilTheNextTick) {
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(call(keyboard_fn::kPeek).zero);
  EXPECT_EQ(m.host_sleeps(), 0u);
  EXPECT_TRUE(call(keyboard_fn::kPeek).zero);
  EXPECT_EQ(m.host_sleeps(), 1u);
  EXPECT_GT(clock.now_ns(), 0u);  // the virtual clock moved on to the tick
}

TEST_F(BiosKeyboardTest, ScreenOutputBetweenPollsKeepsTheMachineAwake) {
  for (int i = 0; i < 20; ++i) {
    EXPECT_TRUE(call(keyboard_fn::kPeek).zero);
    Regs r;
    r.set_ah(video_fn::kTeletype);
    r.set_al('.');
    int86(vec::kVideo, r);
  }
  EXPECT_EQ(m.host_sleeps(), 0u);
}

TEST_F(BiosKeyboardTest, PeekSeesAKeyThatTheSleepBrought) {
  console.keys = {0x3B00};
  console.after_sleeps = 1;
  Regs r;
  for (int i = 0; i < 3; ++i) r = call(keyboard_fn::kPeek);
  EXPECT_TRUE(r.zero);
  r = call(keyboard_fn::kPeek);  // the fourth "no key" sleeps, and the key comes in
  EXPECT_FALSE(r.zero);
  EXPECT_EQ(r.ax, 0x3B00);
}

TEST_F(BiosKeyboardTest, ReadWaitsForAKey) {
  console.keys = {0x4800};
  console.after_sleeps = 3;
  EXPECT_EQ(call(keyboard_fn::kRead).ax, 0x4800);
  EXPECT_EQ(m.host_sleeps(), 3u);
}

TEST_F(BiosKeyboardTest, ShiftFlags) {
  m.keyboard.set_shift_flags(0x08);  // Alt held
  EXPECT_EQ(call(keyboard_fn::kShiftFlags).al(), 0x08);
  Regs r = call(keyboard_fn::kShiftExtended);
  EXPECT_EQ(r.al(), 0x08);
  EXPECT_EQ(r.ah(), 0x00);
}

}  // namespace
}  // namespace pc
