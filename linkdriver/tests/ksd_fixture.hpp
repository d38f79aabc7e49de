#pragma once
// The plug-in as its callers see it: loaded from the build folder and bound by name, with a
// pseudo-terminal standing in for the line.
#include <gtest/gtest.h>

#include <string>

#include "ksd.h"
#include "platform/clock.hpp"
#include "platform/dynlib.hpp"
#include "platform/lasterror.hpp"
#include "platform/paths.hpp"
#include "platform/serial.hpp"
#include "platform_test/support.hpp"

namespace ksd_test {

struct Driver {
    platform::SharedLibrary library;
    decltype(&KSDOpen) Open = nullptr;
    decltype(&KSDSetBaudRate) SetBaudRate = nullptr;
    decltype(&KSDClose) Close = nullptr;
    decltype(&KSDCleanup) Cleanup = nullptr;
    decltype(&KSDPortInitialize) PortInitialize = nullptr;
    decltype(&KSDBreak) Break = nullptr;
    decltype(&KSDRead) Read = nullptr;
    decltype(&KSDWrite) Write = nullptr;
    decltype(&KSDConfig) Config = nullptr;
    decltype(&KSDInformation) Information = nullptr;
    decltype(&KSDDescriptor) Descriptor = nullptr;

    // Loads the plug-in; false (with the reason in library.Error()) when any entry is missing.
    bool Load() {
        if (!library.Load(platform::ProgramFolder() + "/KSRvComm.so")) return false;
        return Bind(Open, "KSDOpen") && Bind(SetBaudRate, "KSDSetBaudRate") && Bind(Close, "KSDClose") &&
               Bind(Cleanup, "KSDCleanup") && Bind(PortInitialize, "KSDPortInitialize") && Bind(Break, "KSDBreak") &&
               Bind(Read, "KSDRead") && Bind(Write, "KSDWrite") && Bind(Config, "KSDConfig") &&
               Bind(Information, "KSDInformation") && Bind(Descriptor, "KSDDescriptor");
    }

private:
    template <class Proc>
    bool Bind(Proc& proc, const char* name) {
        proc = reinterpret_cast<Proc>(library.Symbol(name));
        return proc != nullptr;
    }
};

// A test with the plug-in loaded and COM5 pointing at a fresh pseudo-terminal.
class KsdTest : public ::testing::Test {
protected:
    static constexpr const char* kPort = "COM5";

    void SetUp() override {
        ASSERT_TRUE(driver.Load()) << driver.library.Error();
        ASSERT_TRUE(line.Valid());
    }
    void TearDown() override {
        platform::SetClock(nullptr);
        if (port) driver.Close(port);
    }

    // Opens kPort with the given settings part of a mode string.
    KSDHANDLE OpenPort(const std::string& settings = "baud=19200") {
        port = driver.Open((std::string(kPort) + ":" + settings).c_str());
        return port;
    }

    platform_test::ScopedHome home;  // no settings of the user's own reach the port names
    Driver driver;
    platform::PseudoTerminal line;
    platform_test::ScopedEnv device{"COM5_DEVICE", line.DevicePath()};
    KSDHANDLE port = nullptr;
};

inline uint32_t LastError() {
    return PlatformGetLastError();
}

}  // namespace ksd_test
