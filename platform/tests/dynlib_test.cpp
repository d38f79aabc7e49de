/*
 * Tests SharedLibrary against a small test library next to the test program. It covers loading,
 * looking up and calling a symbol, moving and unloading, error texts for a missing symbol or
 * library, and ModulePathOf for the program, the test library and the platform library.
 */
#include "platform/dynlib.hpp"
#include "platform/paths.hpp"

#include <gtest/gtest.h>

namespace {

std::string TestLibrary() {
    return platform::ProgramFolder() + "/platform_test_library.so";
}

TEST(SharedLibraryTest, LoadsLooksUpAndUnloads) {
    platform::SharedLibrary library;
    ASSERT_TRUE(library.Load(TestLibrary())) << library.Error();
    // Symbol returns an untyped address, which is cast to the function's known type.
    auto answer = reinterpret_cast<int (*)()>(library.Symbol("TestLibraryAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(platform::ModulePathOf(reinterpret_cast<const void*>(answer)), TestLibrary());

    // The move must leave the source unloaded, so that only one object unloads the library.
    platform::SharedLibrary moved(std::move(library));
    EXPECT_FALSE(library.Loaded());  // NOLINT(bugprone-use-after-move) what a move leaves behind
    EXPECT_TRUE(moved.Loaded());
    moved.Unload();
    EXPECT_FALSE(moved.Loaded());
}

TEST(SharedLibraryTest, MissingEntryPointAndLibraryAreReported) {
    platform::SharedLibrary library;
    ASSERT_TRUE(library.Load(TestLibrary()));
    EXPECT_EQ(library.Symbol("NoSuchEntry"), nullptr);
    EXPECT_NE(library.Error().find("NoSuchEntry"), std::string::npos);

    // A failed Load leaves the object unloaded even after an earlier success, and a later Symbol
    // returns null.
    EXPECT_FALSE(library.Load(platform::ProgramFolder() + "/NoSuchLibrary.so"));
    EXPECT_FALSE(library.Loaded());
    EXPECT_NE(library.Error().find("NoSuchLibrary"), std::string::npos);
    EXPECT_EQ(library.Symbol("TestLibraryAnswer"), nullptr);
}

TEST(SharedLibraryTest, ModulePathOfProgramAndPlatformLibrary) {
    static int inThisProgram = 0;
    EXPECT_EQ(platform::ModulePathOf(&inThisProgram), platform::ProgramFolder() + "/platform_tests");
    std::string platformLibrary = platform::ModulePathOf(reinterpret_cast<const void*>(&platform::ProgramFolder));
    EXPECT_NE(platformLibrary.find("suiteplatform"), std::string::npos);
}

}  // namespace
