// The keyboard BIOS model: the keystroke buffer, scripted arrivals and the
// shift flags.
#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <vector>

#include "platform/keys.h"
#include "platform/platform.h"
#include "platform/sim/keyboard_bios.h"
#include "platform/sim/machine.h"

namespace sim {
namespace {

class Clock final : public DeviceHost {
 public:
  Clock() : DeviceHost(now) {}
  void SetIrqInput(uint8_t, const void*, bool) override {}
  void EventTimeChanged() override {}
  Picoseconds now = 0;
};

class KeyboardBiosTest : public testing::Test {
 protected:
  std::vector<uint16_t> TakeAll() {
    std::vector<uint16_t> keys;
    uint16_t key = 0;
    while (keyboard.TakeKey(key)) keys.push_back(key);
    return keys;
  }
  Clock clock;
  std::array<uint8_t, 256> bda{};
  KeyboardBios keyboard{clock, bda.data()};
};

TEST_F(KeyboardBiosTest, KeystrokesComeOutInOrderWithTheirShiftFlags) {
  keyboard.Push(ScanUp, '8', kRightShiftFlag);  // Shift + keypad 8 with Num Lock off
  keyboard.Push(ScanEnter, CharEnter);
  EXPECT_TRUE(keyboard.KeyAvailable());
  EXPECT_TRUE(keyboard.KeyAvailable()) << "looking does not take";
  EXPECT_EQ(keyboard.Waiting(), 2u);
  uint16_t key = 0;
  ASSERT_TRUE(keyboard.TakeKey(key));
  EXPECT_EQ(key, 0x4838);
  EXPECT_EQ(keyboard.ShiftFlags(), 0x01);
  EXPECT_EQ(bda[0x17], 0x01);
  ASSERT_TRUE(keyboard.TakeKey(key));
  EXPECT_EQ(key, 0x1C0D);
  EXPECT_EQ(keyboard.ShiftFlags(), 0x00);
  EXPECT_FALSE(keyboard.TakeKey(key));
  EXPECT_FALSE(keyboard.KeyAvailable());
  keyboard.SetShiftFlags(0x0A);  // Alt and left Shift held, no key
  EXPECT_EQ(keyboard.ShiftFlags(), 0x0A);
}

TEST_F(KeyboardBiosTest, AFullBufferDropsWhatArrives) {
  for (uint8_t i = 0; i < 20; ++i) keyboard.Push(ScanA, static_cast<uint8_t>('a' + i));
  // 16 words with one kept free to tell full from empty: 15 keystrokes.
  EXPECT_EQ(keyboard.Waiting(), 15u);
  EXPECT_EQ(keyboard.Dropped(), 20 - KeyboardBios::kCapacity);
  const std::vector<uint16_t> keys = TakeAll();
  ASSERT_EQ(keys.size(), KeyboardBios::kCapacity);
  EXPECT_EQ(keys.front(), 0x1E61);
  EXPECT_EQ(keys.back(), 0x1E61 + KeyboardBios::kCapacity - 1) << "the oldest are kept";
  keyboard.Push(ScanEsc, CharEsc);
  EXPECT_EQ(TakeAll(), std::vector<uint16_t>{0x011B}) << "room again once read";
}

TEST_F(KeyboardBiosTest, KeystrokesTakenWhileOthersArriveKeepTheirOrder) {
  // Taken and stored in turns, the buffer's places are used round and round.
  std::vector<uint16_t> taken;
  uint8_t next = 0;
  for (int round = 0; round < 4; ++round) {
    for (int i = 0; i < 9; ++i) keyboard.Push(ScanA, static_cast<uint8_t>('a' + next++));
    uint16_t key = 0;
    for (int i = 0; i < 7; ++i) {
      ASSERT_TRUE(keyboard.TakeKey(key));
      taken.push_back(key);
    }
  }
  for (uint16_t key : TakeAll()) taken.push_back(key);
  ASSERT_EQ(taken.size(), 36u);
  EXPECT_EQ(keyboard.Dropped(), 0u);
  for (size_t i = 0; i < taken.size(); ++i) EXPECT_EQ(taken[i], 0x1E61 + i) << i;
}

TEST_F(KeyboardBiosTest, ScriptedKeystrokesArriveAtTheirTime) {
  keyboard.Script(300, 0x3C, 0x00);
  keyboard.Script(100, 0x3B, 0x00);
  keyboard.Script(300, 0x3D, 0x00);  // same moment: after F2, as scripted
  EXPECT_EQ(keyboard.NextArrival(), 100u);
  EXPECT_FALSE(keyboard.KeyAvailable());
  clock.now = 99;
  EXPECT_EQ(keyboard.Waiting(), 0u);
  clock.now = 100;
  keyboard.Push(ScanEnter, CharEnter);  // typed now: after the one that was due
  EXPECT_EQ(TakeAll(), (std::vector<uint16_t>{0x3B00, 0x1C0D}));
  EXPECT_EQ(keyboard.NextArrival(), 300u);
  clock.now = 1000;
  EXPECT_EQ(TakeAll(), (std::vector<uint16_t>{0x3C00, 0x3D00}));
  EXPECT_EQ(keyboard.NextArrival(), kNever);
}

TEST_F(KeyboardBiosTest, ScriptedKeystrokesAlsoMeetAFullBuffer) {
  for (int i = 0; i < 16; ++i) keyboard.Script(10, 0x39, 0x20);
  clock.now = 10;
  EXPECT_EQ(keyboard.Waiting(), KeyboardBios::kCapacity);
  EXPECT_EQ(keyboard.Dropped(), 1u);
}

// ---- through the seam, on a machine

TEST(KeyboardSeam, ReadKeyWaitsWithInterruptsOnUntilTheScriptedKeystroke) {
  Machine machine;
  machine.Keyboard().Script(kPicosecondsPerSecond, 0x2D, 0x00, 0x08);  // Alt+X after 1 s
  machine.Processor().SetInterruptFlag(false);
  EXPECT_FALSE(Platform::BiosKeyAvailable());
  EXPECT_EQ(Platform::BiosReadKey(), 0x2D00);
  EXPECT_GE(machine.Now(), kPicosecondsPerSecond);
  EXPECT_EQ(Platform::BiosShiftFlags(), 0x08);
  // The BIOS waits with STI: the timer kept the tick count going (18.2 Hz)
  // although the caller had interrupts off, and gets its flag back.
  EXPECT_GE(machine.BiosTickCount(), 17u);
  EXPECT_LE(machine.BiosTickCount(), 19u);
  EXPECT_FALSE(machine.Processor().InterruptFlag());
}

TEST(KeyboardSeam, ReadKeyWithNothingEverToComeFailsInsteadOfHanging) {
  Machine machine;
  machine.Keyboard().Push(ScanEsc, CharEsc);
  EXPECT_EQ(Platform::BiosReadKey(), 0x011B);
  EXPECT_THROW(Platform::BiosReadKey(), std::runtime_error);
  EXPECT_TRUE(machine.Processor().InterruptFlag());
}

// The interactive program's hooks: every keyboard call polls, `idle` when
// the caller found no key; the terminal's key arrives through Push.
class TypingHost final : public HostHooks {
 public:
  void Poll(Machine& machine, bool idle) override {
    polls.push_back(idle);
    if (idle && ++idlePolls == keyAfterIdlePolls) machine.Keyboard().Push(ScanA, 'a');
  }
  int idlePolls = 0;
  int keyAfterIdlePolls = 3;
  std::vector<bool> polls;
};

TEST(KeyboardSeam, HostHooksArePolledAndMayDeliverKeys) {
  Machine machine;
  TypingHost host;
  machine.SetHostHooks(&host);
  EXPECT_FALSE(Platform::BiosKeyAvailable());
  EXPECT_EQ(Platform::BiosReadKey(), 0x1E61) << "the read waits, polling, until the host types";
  EXPECT_EQ(host.polls, (std::vector<bool>{true, false, true, true}));
  host.polls.clear();
  host.keyAfterIdlePolls = 4;
  EXPECT_TRUE(Platform::BiosKeyAvailable()) << "the poll's key counts at once";
  EXPECT_EQ(host.polls, std::vector<bool>{true});
  Platform::BiosShiftFlags();
  EXPECT_EQ(host.polls, (std::vector<bool>{true, false}));
  machine.SetHostHooks(nullptr);
}

// A main-loop pass that takes a key asks for it, reads it and reads the
// shift flags: the hooks see the whole pass busy, the shift flags' poll
// included though the buffer is empty by then, and the next pass idle.
// Whatever watches passes through the hooks tells a key's pass by this.
TEST(KeyboardSeam, APassThatTakesAKeyPollsBusyToItsEnd) {
  Machine machine;
  TypingHost host;
  machine.SetHostHooks(&host);
  machine.Keyboard().Push(ScanA, 'a');
  EXPECT_TRUE(Platform::BiosKeyAvailable());
  EXPECT_EQ(Platform::BiosReadKey(), 0x1E61);
  Platform::BiosShiftFlags();
  EXPECT_FALSE(Platform::BiosKeyAvailable());
  EXPECT_EQ(host.polls, (std::vector<bool>{false, false, false, true}));
  machine.SetHostHooks(nullptr);
}

}  // namespace
}  // namespace sim
