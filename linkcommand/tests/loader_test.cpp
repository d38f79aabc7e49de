// Finding, binding and unloading driver plug-ins.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "drivers.hpp"
#include "ksc.h"
#include "ksrv.h"
#include "platform/dynlib.hpp"
#include "platform/lasterror.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;

namespace {

// Build-time paths of the suite's own binaries; the tests link or copy them into a private folder
// under the names they need.
const std::string kDriver = TEST_DRIVER_PATH;
const std::string kNoInfoDriver = NO_INFO_DRIVER_PATH;
const std::string kCommandLibrary = COMMAND_LIBRARY_PATH;
const std::string kProtocolLibrary = PROTOCOL_LIBRARY_PATH;

// The driver list in this shared record is what the command library's KSP entry points fill and
// free, so tests read it to see when drivers are loaded.
KSRVINFO& Shared() {
    KSRVINFO* info = nullptr;
    KSRVGetStructHandle(&info);
    return *info;
}

// Each test gets a fresh temporary folder and private home, and list_ starts zeroed: no count, no
// capacity, no storage.
class DriverFolder : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder_.Valid()); }
    std::string At(const std::string& name) const { return folder_.FilePath(name); }
    void WriteText(const std::string& name, const std::string& text) const { std::ofstream(At(name)) << text; }

    ksctest::PrivateHome home_;
    platform::PrivateTempFolder folder_;
    KSP_LIST_DRIVER list_{};
};

// Of the seven files, only KSRvTest.so and ksrvlower.SO load: OtherDriver.so misses the pattern,
// the command, protocol and no-info libraries lack entry points, and the text file is no library.
// The lower-case name and upper-case extension show the match ignores case.
TEST_F(DriverFolder, LoadsOnlyCompleteLibrariesMatchingThePatternInAnyCase) {
    // The suite's own libraries match the pattern but lack the entry points.
    ksctest::Link(kCommandLibrary, At("KSRvCmnd.so"));
    ksctest::Link(kProtocolLibrary, At("KSRvPrtcl.so"));
    ksctest::Link(kDriver, At("KSRvTest.so"));
    ksctest::Link(kDriver, At("ksrvlower.SO"));
    ksctest::Link(kNoInfoDriver, At("KSRvNoInfo.so"));
    ksctest::Link(kDriver, At("OtherDriver.so"));
    WriteText("KSRvNotALibrary.so", "plain text, not a shared library\n");

    ASSERT_EQ(LoadAllDrivers(&list_, "KSRV*.so", folder_.Path().c_str()), 1u);
    ASSERT_EQ(list_.dwCount, 2u);
    // Two drivers yet room for ten: the list grows in steps of ten.
    EXPECT_EQ(list_.dwCapacity, 10u);
    for (uint32_t i = 0; i < list_.dwCount; ++i) {
        const KSP_DRIVER& driver = *list_.ppDrivers[i];
        EXPECT_STREQ(driver.pszDescriptor, "TST");
        EXPECT_NE(driver.hLibrary, nullptr);
        for (const void* entry :
             {(const void*)driver.pfnOpen, (const void*)driver.pfnSetBaudRate, (const void*)driver.pfnClose,
              (const void*)driver.pfnCleanup, (const void*)driver.pfnPortInitialize, (const void*)driver.pfnBreak,
              (const void*)driver.pfnRead, (const void*)driver.pfnWrite, (const void*)driver.pfnConfig,
              (const void*)driver.pfnInformation})
            EXPECT_NE(entry, nullptr);
    }
    char text[64] = {};
    // One byte less than the buffer is offered, so the zero left by the initialiser always ends
    // the text.
    EXPECT_GT(list_.ppDrivers[0]->pfnInformation(text, sizeof text - 1), 0u);
    // FreeDrivers zeroes count and capacity and nulls the array, leaving the list reusable.
    FreeDrivers(&list_);
    EXPECT_EQ(list_.dwCount, 0u);
    EXPECT_EQ(list_.dwCapacity, 0u);
    EXPECT_EQ(list_.ppDrivers, nullptr);
}

// A folder with no matching name and a folder that does not exist both give 0 and leave the list
// empty.
TEST_F(DriverFolder, NoMatchingFileOrMissingFolderFails) {
    ksctest::Link(kDriver, At("Driver.so"));
    EXPECT_EQ(LoadAllDrivers(&list_, "KSRV*.so", folder_.Path().c_str()), 0u);
    EXPECT_EQ(LoadAllDrivers(&list_, "KSRV*.so", At("missing").c_str()), 0u);
    EXPECT_EQ(list_.dwCount, 0u);
}

// CreateDriver gives null for a non-library, a library without every entry point and a missing
// file. AddDriver still returns 1 for such a file but adds nothing, so 1 means the file was
// handled, not added.
TEST_F(DriverFolder, IncompleteOrForeignFilesAreSkippedAndTheListGrowsByTen) {
    WriteText("KSRvText.so", "not a library");
    EXPECT_EQ(CreateDriver(At("KSRvText.so").c_str()), nullptr);
    EXPECT_EQ(CreateDriver(kNoInfoDriver.c_str()), nullptr);
    EXPECT_EQ(CreateDriver(At("absent.so").c_str()), nullptr);
    EXPECT_EQ(AddDriver(&list_, At("KSRvText.so").c_str()), 1u);
    EXPECT_EQ(list_.dwCount, 0u);

    // Eleven adds cross the first block of ten: capacity goes 10 → 20 and slots 11 to 19 stay
    // null.
    for (int i = 0; i < 11; ++i) ASSERT_EQ(AddDriver(&list_, kDriver.c_str()), 1u);
    EXPECT_EQ(list_.dwCount, 11u);
    EXPECT_EQ(list_.dwCapacity, 20u);
    for (uint32_t i = 11; i < 20; ++i) EXPECT_EQ(list_.ppDrivers[i], nullptr);
    FreeDrivers(&list_);
}

// A copy of the command library in a folder of its own: it looks for drivers beside itself.
class CommandLibraryCopy {
public:
    // The command library is copied rather than linked, so the folder it finds itself in is this
    // test folder and only the drivers placed here are seen.
    explicit CommandLibraryCopy(const platform::PrivateTempFolder& folder, bool withDriver) {
        fs::copy_file(kCommandLibrary, folder.FilePath("KSRvCmnd.so"));
        ksctest::Link(kProtocolLibrary, folder.FilePath("KSRvPrtcl.so"));
        if (withDriver) ksctest::Link(kDriver, folder.FilePath("KSRvTest.so"));
        EXPECT_TRUE(library_.Load(folder.FilePath("KSRvCmnd.so"))) << library_.Error();
    }
    template <typename Fn>
    Fn Entry(const char* name) const {
        // Symbol may give null for a missing name; callers assert on every entry before use.
        return reinterpret_cast<Fn>(library_.Symbol(name));
    }

private:
    platform::SharedLibrary library_;
};

// Drivers load lazily on the first count or open and are freed when a port closes. The shared list
// must start empty, which is why other tests that leave drivers loaded free them.
TEST_F(DriverFolder, DriversLiveFromTheFirstOpenOrCountToTheNextClose) {
    CommandLibraryCopy copy(folder_, true);
    auto count = copy.Entry<uint32_t (*)()>("KSPGetDriverCount");
    auto open = copy.Entry<KSP_COMM* (*)(const char*)>("KSPOpenPort");
    auto close = copy.Entry<uint32_t (*)(KSP_COMM*)>("KSPClosePort");
    ASSERT_TRUE(count && open && close);
    KSP_LIST_DRIVER& shared = Shared().drivers;
    ASSERT_EQ(shared.dwCount, 0u);

    EXPECT_EQ(count(), 1u);
    KSP_DRIVER* const loaded = shared.ppDrivers[0];
    EXPECT_EQ(count(), 1u);
    EXPECT_EQ(shared.ppDrivers[0], loaded) << "a second count must not load again";

    // Port use makes the driver list live until the close below empties it.
    KSP_COMM* port = open("TST:baud=9600");
    ASSERT_NE(port, nullptr) << std::hex << PlatformGetLastError();
    EXPECT_EQ(close(port), 1u);
    EXPECT_EQ(shared.dwCount, 0u);
    EXPECT_EQ(shared.ppDrivers, nullptr);
    // A second close of the same port fails and sets KSRV_DRIVER_BAD_HANDLE on the thread.
    EXPECT_EQ(close(port), 0u) << "a closed port is dead";
    EXPECT_EQ(PlatformGetLastError(), KSRV_DRIVER_BAD_HANDLE);

    // The lower-case descriptor still selects the TST driver, and the open reloads the list freed
    // by the close.
    port = open("tst:");
    ASSERT_NE(port, nullptr) << "the next open loads the drivers again";
    EXPECT_EQ(shared.dwCount, 1u);
    EXPECT_EQ(close(port), 1u);
}

// A null pointer and a pointer to an unrelated record are both refused by every forwarder with 0
// and KSRV_DRIVER_BAD_HANDLE.
TEST(Forwarders, RefuseAPortThatIsNotLive) {
    KSP_CONFIG config{};
    for (KSP_COMM* port : {static_cast<KSP_COMM*>(nullptr), reinterpret_cast<KSP_COMM*>(&config)}) {
        const uint32_t results[] = {KSPClosePort(port), KSPSetBaudRate(port, 19200), KSPPortInitialize(port),
                                    KSPBreakComm(port), KSPSetConfig(port, &config), KSPGetConfig(port, &config)};
        for (uint32_t result : results) EXPECT_EQ(result, 0u);
        EXPECT_EQ(PlatformGetLastError(), KSRV_DRIVER_BAD_HANDLE);
    }
}

// With no driver beside the library, both counts return 0xFFFFFFFF. The KSP layer sets
// KSP_ERROR_NO_DRIVER, and the KSC layer reports KSC_ERR_NO_DRIVER as the thread's last error,
// read with a null handle.
TEST_F(DriverFolder, NoDriverBesideTheLibrary) {
    CommandLibraryCopy copy(folder_, false);
    auto kspCount = copy.Entry<uint32_t (*)()>("KSPGetDriverCount");
    auto kspOpen = copy.Entry<KSP_COMM* (*)(const char*)>("KSPOpenPort");
    auto kscCount = copy.Entry<uint32_t (*)()>("KSCGetDriverCount");
    auto kscOpen = copy.Entry<KSCHANDLE (*)(const char*)>("KSCOpenPort");
    auto kscError = copy.Entry<uint32_t (*)(KSCHANDLE)>("KSCGetLastError");
    ASSERT_TRUE(kspCount && kspOpen && kscCount && kscOpen && kscError);

    EXPECT_EQ(kspCount(), 0xFFFFFFFFu);
    EXPECT_EQ(PlatformGetLastError(), KSP_ERROR_NO_DRIVER);
    EXPECT_EQ(kspOpen("COM1:baud=19200"), nullptr);
    EXPECT_EQ(PlatformGetLastError(), KSP_ERROR_NO_DRIVER);
    EXPECT_EQ(kscCount(), 0xFFFFFFFFu);
    EXPECT_EQ(kscOpen("COM1:baud=19200"), nullptr);
    EXPECT_EQ(kscError(nullptr), KSC_ERR_NO_DRIVER);
}

// The mode names COM1 but only the TST driver is present, so the open is an invalid parameter
// rather than a missing driver.
TEST_F(DriverFolder, ModeWithoutMatchingDescriptorIsAnInvalidParameter) {
    CommandLibraryCopy copy(folder_, true);
    auto kscOpen = copy.Entry<KSCHANDLE (*)(const char*)>("KSCOpenPort");
    auto kscError = copy.Entry<uint32_t (*)(KSCHANDLE)>("KSCGetLastError");
    ASSERT_TRUE(kscOpen && kscError);
    EXPECT_EQ(kscOpen("COM1:baud=19200 parity=N d=8 s=1 f=0"), nullptr);
    EXPECT_EQ(kscError(nullptr), KSC_ERR_INVALID_PARAM);
    EXPECT_EQ(Shared().drivers.dwCount, 1u) << "the drivers stay loaded until a port closes";
    // No port was opened and closed, so nothing freed the list; freeing it here keeps the next
    // test's empty-list assertion true.
    FreeDrivers(&Shared().drivers);
}

}  // namespace
