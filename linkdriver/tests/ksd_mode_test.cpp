#include <gtest/gtest.h>

#include <string>

#include "mode.hpp"

namespace {

struct ModeCase {
    const char* text;
    std::string port;
    uint32_t baud;
    int dataBits;
    int parity;
    int stopBits;
    int flow;
};

const ModeCase kModeCases[] = {
    {"COM2:baud=9600 parity=E data=7 stop=2", "COM2", 9600, 7, 2, 2, 0},
    {"com3:BAUD=38400", "com3", 38400, 8, 0, 0, 0},
    // The short keywords are skipped; the defaults give the same line.
    {"COM1:baud=19200 parity=N d=8 s=1 f=0", "COM1", 19200, 8, 0, 0, 0},
    // No colon, or a port part that is not COM: all defaults.
    {"COM2", "COM1", 19200, 8, 0, 0, 0},
    {"AUX:baud=9600", "COM1", 19200, 8, 0, 0, 0},
    {"", "COM1", 19200, 8, 0, 0, 0},
    // Baud table: round down to a table rate; below 110 or not a number gives 19200.
    {"COM1:baud=20000", "COM1", 19200, 8, 0, 0, 0},
    {"COM1:baud=300000", "COM1", 256000, 8, 0, 0, 0},
    {"COM1:baud=100", "COM1", 19200, 8, 0, 0, 0},
    {"COM1:baud=fast", "COM1", 19200, 8, 0, 0, 0},
    {"COM1:baud=110", "COM1", 110, 8, 0, 0, 0},
    {"COM1:baud=14400", "COM1", 14400, 8, 0, 0, 0},
    {"COM1:baud=99999999999", "COM1", 256000, 8, 0, 0, 0},
    // Parity words, any case; anything else is none.
    {"COM1:parity=o", "COM1", 19200, 8, 1, 0, 0},
    {"COM1:parity=M", "COM1", 19200, 8, 3, 0, 0},
    {"COM1:parity=s", "COM1", 19200, 8, 4, 0, 0},
    {"COM1:parity=x", "COM1", 19200, 8, 0, 0, 0},
    {"COM1:parity=Even", "COM1", 19200, 8, 0, 0, 0},
    // Data bits 4 to 7 stand; anything else is 8.
    {"COM1:data=4", "COM1", 19200, 4, 0, 0, 0},
    {"COM1:data=9", "COM1", 19200, 8, 0, 0, 0},
    {"COM1:data=3", "COM1", 19200, 8, 0, 0, 0},
    // Stop-bit words.
    {"COM1:stop=1.5", "COM1", 19200, 8, 0, 1, 0},
    {"COM1:stop=3", "COM1", 19200, 8, 0, 0, 0},
    // Flow is kept when 1 or 2.
    {"COM1:flow=2", "COM1", 19200, 8, 0, 0, 2},
    {"COM1:flow=5", "COM1", 19200, 8, 0, 0, 0},
    // Every separator works, tokens without '=' are skipped, a later token wins.
    {"COM4:baud=2400,parity=E/data=6\tstop=2\r\nflow=1", "COM4", 2400, 6, 2, 2, 1},
    {"COM4:junk baud=4800 baud=600 :parity=O", "COM4", 600, 8, 1, 0, 0},
    {"COM4:baud==9600 =7 parity", "COM4", 19200, 8, 0, 0, 0},
    // Exactly 19 characters fit the name field.
    {"COM1234567890123456:baud=300", "COM1234567890123456", 300, 8, 0, 0, 0},
};

TEST(KsdModeTest, ParsesModeStrings) {
    for (const ModeCase& c : kModeCases) {
        SCOPED_TRACE(c.text);
        _tagKSD_MODE mode;
        mode.baudRate = 1;  // the parser starts from the defaults whatever the record held
        ASSERT_TRUE(ksd::ParseMode(c.text, &mode));
        EXPECT_EQ(std::string(mode.portName), c.port);
        EXPECT_EQ(mode.baudRate, c.baud);
        EXPECT_EQ(mode.dataBits, c.dataBits);
        EXPECT_EQ(mode.parity, c.parity);
        EXPECT_EQ(mode.stopBits, c.stopBits);
        EXPECT_EQ(mode.flow, c.flow);
    }
}

TEST(KsdModeTest, NullStringGivesDefaultsAndOverlongPortIsRefused) {
    _tagKSD_MODE mode;
    ASSERT_TRUE(ksd::ParseMode(nullptr, &mode));
    EXPECT_EQ(std::string(mode.portName), "COM1");
    EXPECT_EQ(mode.baudRate, 19200u);

    EXPECT_FALSE(ksd::ParseMode("COM12345678901234567:baud=300", &mode));
}

TEST(KsdModeTest, BaudTableRoundsDownToTableRates) {
    const uint32_t table[] = {256000, 128000, 115200, 57600, 56000, 38400, 19200, 14400,
                              9600,   4800,   2400,   1200,  600,   300,   110};
    for (uint32_t rate : table) {
        EXPECT_EQ(ksd::TableBaudRate(rate), rate);
        if (rate != 256000) {
            EXPECT_EQ(ksd::TableBaudRate(rate + 1), rate);
        }
    }
    EXPECT_EQ(ksd::TableBaudRate(109), 19200u);
    EXPECT_EQ(ksd::TableBaudRate(0), 19200u);
}

}  // namespace
