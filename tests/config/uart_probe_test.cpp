#include "config/uart_probe.h"

#include <gtest/gtest.h>

#include <vector>

#include "config/settings.h"
#include "platform/sim/machine.h"

namespace {

// A bus device whose line status register reads a given sequence of values:
// for a UART whose state changes between two reads.
class ScriptedLsr final : public sim::Device {
 public:
  explicit ScriptedLsr(std::vector<uint8_t> reads) : reads_(std::move(reads)) {}
  uint8_t Read(uint16_t offset) override {
    if (offset != 5 || next_ >= reads_.size()) return 0x00;
    return reads_[next_++];
  }
  void Write(uint16_t, uint8_t) override {}
  size_t ReadsTaken() const { return next_; }

 private:
  std::vector<uint8_t> reads_;
  size_t next_ = 0;
};

class UartPresentTest : public ::testing::Test {
 protected:
  UartPresentTest() {
    Settings.DisplayType = DisplayAutomatic;
    Settings.BlackWhite = false;
    SetDefaultSettings();
  }
  sim::Machine machine;
};

TEST_F(UartPresentTest, IdleUartPassesEmptyAddressFails) {
  machine.AddUart(0x3F8, 4);
  EXPECT_TRUE(UartPresent(0x3F8));
  // Nothing decodes 2F8h: the bus reads FFh, which has every error bit set.
  EXPECT_FALSE(UartPresent(0x2F8));
  EXPECT_FALSE(UartPresent(0));
  // The base of a UART must be a multiple of 8; 3F9h reaches its IER.
  EXPECT_FALSE(UartPresent(0x3F9));
}

TEST_F(UartPresentTest, ErrorArisingBetweenTheTwoReadsFails) {
  const struct {
    uint8_t first, second;
    bool present;
  } cases[] = {
      {0x60, 0x60, true},  {0x61, 0x61, true},   // a character waiting is no fault
      {0x60, 0x62, false}, {0x60, 0x64, false},  // overrun, parity
      {0x60, 0x68, false}, {0x60, 0x70, false},  // framing, break
      {0x20, 0x60, false}, {0x40, 0x60, false},  // still transmitting
      {0x7E, 0x60, true},                        // errors seen by the first read only are stale
      {0x60, 0xE0, true},                        // bit 7 is not looked at
  };
  for (const auto& c : cases) {
    sim::Machine fresh;
    ScriptedLsr uart({c.first, c.second});
    fresh.MapDevice(0x2E8, 8, uart);
    EXPECT_EQ(UartPresent(0x2E8), c.present) << std::hex << int(c.first) << ' ' << int(c.second);
    EXPECT_EQ(uart.ReadsTaken(), (c.first & 0x60) == 0x60 ? 2u : 1u);
  }
}

TEST_F(UartPresentTest, ReadingTheLineStatusClearsAPendingError) {
  sim::Uart8250& uart = machine.AddUart(0x3F8, 4);
  uart.InjectReceived(0x55, sim::kParityError);
  // The first read takes the stale error away, the second finds none.
  EXPECT_TRUE(UartPresent(0x3F8));
}

TEST_F(UartPresentTest, BusyTransmitterFails) {
  machine.AddUart(0x3F8, 4);
  machine.BusWrite(0x3FB, 0x80);  // DLAB: 9600 baud, 8 data bits, no parity
  machine.BusWrite(0x3F8, 12);
  machine.BusWrite(0x3F9, 0);
  machine.BusWrite(0x3FB, 0x03);
  // A character takes about a millisecond to leave; the probe reads at once.
  machine.BusWrite(0x3F8, 'A');
  EXPECT_FALSE(UartPresent(0x3F8));
}

TEST_F(UartPresentTest, WithoutVerificationTheBusIsNotTouched) {
  Settings.VerifyUarts = false;
  const uint64_t calls = machine.SeamCallCount();
  EXPECT_TRUE(UartPresent(0x2F8));  // no device there
  EXPECT_TRUE(UartPresent(0x3F9));  // not even a UART base
  EXPECT_FALSE(UartPresent(0));
  EXPECT_EQ(machine.SeamCallCount(), calls);
}

}  // namespace
