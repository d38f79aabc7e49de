// Line settings to the kernel's record and back, the wake-up signal and deadlines.
#include <gtest/gtest.h>

#include <thread>

#include "../src/serial_line.hpp"
#include "platform/clock.hpp"

namespace {

using platform::LineSettings;
using platform::Parity;
using platform::StopBits;

// Encodes each combination of data bits, parity and stop bits onto a termios2 that starts in
// cooked mode, with echo, canonical input, CR mapping and both software and hardware flow control.
// It then decodes the result, expecting the frame settings back and every cooked flag cleared: raw
// mode, no flow control, modem lines ignored and reads that never block.
TEST(SerialLineTest, EveryFrameShapeRoundTrips) {
    termios2 cooked{};
    cooked.c_iflag = ICRNL | IXON | IXOFF | ISTRIP | BRKINT;
    cooked.c_oflag = OPOST | ONLCR;
    cooked.c_lflag = ICANON | ECHO | ISIG | IEXTEN;
    cooked.c_cflag = B9600 | CS8 | CRTSCTS;
    cooked.c_cc[VMIN] = 1;
    for (uint8_t bits : {5, 6, 7, 8}) {
        for (Parity parity : {Parity::None, Parity::Odd, Parity::Even, Parity::Mark, Parity::Space}) {
            for (StopBits stop : {StopBits::One, StopBits::OneAndHalf, StopBits::Two}) {
                const LineSettings settings{128000, bits, parity, stop, true, true};
                const auto report =
                    platform::serial_detail::DecodeLine(platform::serial_detail::EncodeLine(cooked, settings));
                SCOPED_TRACE(testing::Message() << int(bits) << " " << int(parity) << " " << int(stop));
                EXPECT_EQ(report.baudRate, 128000u);
                EXPECT_EQ(report.dataBits, bits);
                EXPECT_EQ(report.parityEnabled, parity != Parity::None);
                EXPECT_EQ(report.parityChecking, parity != Parity::None);
                // Mark and Space both set stick parity; Mark shares the odd flag, and Space the
                // even one.
                EXPECT_EQ(report.parityOdd, parity == Parity::Odd || parity == Parity::Mark);
                EXPECT_EQ(report.parityStick, parity == Parity::Mark || parity == Parity::Space);
                // OneAndHalf and Two both map to the two-stop-bit flag.
                EXPECT_EQ(report.twoStopBits, stop != StopBits::One);
                EXPECT_TRUE(report.raw);
                EXPECT_FALSE(report.flowControl);
                EXPECT_TRUE(report.ignoreModemLines);
                EXPECT_TRUE(report.readNeverBlocks);
            }
        }
    }
}

TEST(SerialLineTest, WakeEventIsTakenOnce) {
    platform::WakeEvent event;
    ASSERT_TRUE(event.Valid());
    EXPECT_FALSE(event.IsSet());
    EXPECT_FALSE(event.TakeIfSet());
    ASSERT_TRUE(event.Set());
    ASSERT_TRUE(event.Set());
    EXPECT_TRUE(event.IsSet());
    EXPECT_TRUE(event.IsSet());  // looking does not take it
    EXPECT_TRUE(event.TakeIfSet());
    EXPECT_FALSE(event.TakeIfSet());  // two sets are still one signal
    EXPECT_FALSE(event.IsSet());
}

TEST(SerialLineTest, DeadlinesFollowTheSuiteClock) {
    // Starting 256 ticks below the 32-bit wrap, the 1000-tick deadline ends past the wrap, so the
    // expiry checks only hold if elapsed time is taken as a wrapped difference.
    platform::ManualClock clock(0xFFFFFF00u);  // across the 32-bit wrap
    platform::SetClock(&clock);
    platform::Deadline deadline(1000);
    // kNoLimit never expires and reports -1, which poll takes as waiting without limit.
    platform::Deadline unlimited(platform::Deadline::kNoLimit);
    // A zero deadline is expired from the start, and its poll value is 0.
    platform::Deadline none(0);
    EXPECT_TRUE(none.Expired());
    EXPECT_EQ(none.RemainingForPoll(), 0);
    EXPECT_EQ(deadline.RemainingForPoll(), 1000);
    clock.Advance(999);
    EXPECT_FALSE(deadline.Expired());
    EXPECT_EQ(deadline.RemainingForPoll(), 1);
    clock.Advance(1);
    EXPECT_TRUE(deadline.Expired());
    EXPECT_EQ(deadline.RemainingForPoll(), 0);
    // Advancing by the largest positive 32-bit step checks that the unlimited deadline ignores
    // elapsed time.
    clock.Advance(0x7FFFFFFF);
    EXPECT_FALSE(unlimited.Expired());
    EXPECT_EQ(unlimited.RemainingForPoll(), -1);
    // Restores the default clock, so later tests do not run on the manual one.
    platform::SetClock(nullptr);
}

}  // namespace
