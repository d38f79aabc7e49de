#pragma once
// An organizer-sim on a pseudo-terminal as COM1, and a connection to it through the API.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ksc.h"
#include "platform/serial.hpp"
#include "simkit/sim_process.hpp"
#include "test_support.hpp"
#include "platform_test/support.hpp"
#include "platform_test/time_scale.hpp"

namespace ksctest {

inline constexpr const char* kMode = "COM1:baud=19200 parity=N d=8 s=1 f=0";

struct HeapDeleter {
    void operator()(KSCHEAP* heap) const { KSCHeapDestroy(heap); }
};
using Heap = std::unique_ptr<KSCHEAP, HeapDeleter>;

using platform_test::HexText;

// A record whose fields point into strings the object owns.
class TestRecord {
public:
    explicit TestRecord(std::vector<std::string> fields) : data_(std::move(fields)) {
        for (const std::string& field : data_)
            fields_.push_back(
                KSCFIELD{KSC_FIELD_SIZE, static_cast<uint32_t>(field.size()), const_cast<char*>(field.data())});
        record_ = KSCDBREC{KSC_DBREC_SIZE, static_cast<uint32_t>(fields_.size()), KSC_NEW_RECORD_ID, fields_.data()};
    }
    TestRecord(const TestRecord& other) : TestRecord(other.data_) {}
    KSCDBREC* get() { return &record_; }
    const KSCDBREC& operator*() const { return record_; }
    const std::vector<std::string>& Fields() const { return data_; }

private:
    std::vector<std::string> data_;
    std::vector<KSCFIELD> fields_;
    KSCDBREC record_{};
};

inline std::string FieldText(const KSCFIELD& field) {
    return std::string(static_cast<const char*>(field.lpData), field.dwLength);
}

class LinkTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (handle_) {
            EXPECT_EQ(KSCClosePort(handle_), 1u);
        }
    }

    void StartSim(const std::vector<std::string>& options = {}) {
        time_.emplace(platform_test::kRvLinkTestTimeScale);
        sim_ = std::make_unique<simkit::SimProcess>(options);
        ::setenv("COM1_DEVICE", sim_->Device().c_str(), 1);
    }

    // A line with nobody at the far end.
    void StartSilentLine() {
        silentLine_ = std::make_unique<platform::PseudoTerminal>();
        ASSERT_TRUE(silentLine_->Valid());
        ::setenv("COM1_DEVICE", silentLine_->DevicePath().c_str(), 1);
    }

    // Open and configure as the downloader does.
    void Open() {
        handle_ = KSCOpenPort(kMode);
        ASSERT_NE(handle_, nullptr) << std::hex << KSCGetLastError(nullptr);
        KSCCONF config{};
        config.dwSize = KSC_CONF_SIZE;
        ASSERT_EQ(KSCGetConfig(handle_, &config), 1u);
        config.dwReadTimeout = 3000;
        config.dwWriteTimeout = 4500;
        ASSERT_EQ(KSCSetConfig(handle_, &config), 1u);
    }

    void Link() {
        KSCCONNECTINFO connection{};
        connection.dwSize = KSC_CONNECTINFO_SIZE;
        ASSERT_EQ(KSCWaitConnection(handle_, 120000, &connection), 1u) << std::hex << Error();
        info_ = KSCSYSINFO{};
        ASSERT_EQ(KSCGetSystemInfo(handle_, &info_), 1u) << std::hex << Error();
    }

    // The usual start: sim, open, configure, wait for the organizer, system information.
    void Connect(const std::vector<std::string>& options = {}) {
        StartSim(options);
        ASSERT_NO_FATAL_FAILURE(Open());
        ASSERT_NO_FATAL_FAILURE(Link());
    }

    uint32_t Error() const { return KSCGetLastError(handle_); }

    // Closes the link and the port, stops the organizer and returns its record.
    simkit::Json Finish(bool closeLink = true) {
        if (closeLink) {
            EXPECT_EQ(KSCCloseConnection(handle_, 0, nullptr), 1u) << std::hex << Error();
        }
        EXPECT_EQ(KSCClosePort(handle_), 1u);
        handle_ = nullptr;
        simkit::Json record = sim_->Stop();
        for (const simkit::Json& violation : record["violations"].Items())
            ADD_FAILURE() << violation["kind"].AsString() << ": " << violation["detail"].AsString();
        return record;
    }

    // Codes of the commands the organizer received, in order.
    static std::vector<std::string> Commands(const simkit::Json& record) {
        std::vector<std::string> codes;
        for (const simkit::Json& command : record["commands"].Items()) codes.push_back(command["code"].AsString());
        return codes;
    }

    // Shortened time for the organizer, the programs it serves and the link code in this
    // process, from the moment an organizer starts. A test that plays the organizer itself on a
    // silent line keeps real time: its answers must fit the PC's step windows.
    std::optional<platform_test::ScopedTimeScale> time_;
    PrivateHome home_;
    std::unique_ptr<simkit::SimProcess> sim_;
    std::unique_ptr<platform::PseudoTerminal> silentLine_;
    KSCHANDLE handle_ = nullptr;
    KSCSYSINFO info_{};
};

}  // namespace ksctest
