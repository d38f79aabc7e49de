/*
 * Tests the platform path helpers: the program's own folder, turning paths into absolute
 * normalised form, choosing where settings and logs live, and creating nested folders. The
 * settings tests run with HOME pointed at a private temporary folder and both XDG variables unset,
 * so every expected path is built from that folder. Each ScopedEnv puts its variable back when it
 * leaves scope, so nested blocks change a variable only for their own checks.
 */
#include "platform/paths.hpp"
#include "platform_test/support.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using platform_test::ScopedEnv;

namespace {

TEST(PathsTest, ProgramFolderHoldsThisTest) {
    std::string folder = platform::ProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.front(), '/');
    EXPECT_NE(folder.back(), '/');
    // The running test binary, platform_tests, must sit in that folder as an executable file.
    EXPECT_EQ(access((folder + "/platform_tests").c_str(), X_OK), 0);
}

TEST(PathsTest, FullPathNormalises) {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    std::string here = cwd;
    // A relative name is joined to the current folder; when that folder is the root itself, the
    // join must not produce a double slash.
    struct Case {
        const char* in;
        std::string out;
    } cases[] = {
        {"/a/b/../c/./d", "/a/c/d"},
        {"/a//b/", "/a/b"},
        {"x.qdt", here == "/" ? "/x.qdt" : here + "/x.qdt"},
        {"/", "/"},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::FullPath(c.in), c.out) << c.in;
}

class SettingsPathTest : public ::testing::Test {
protected:
    platform::PrivateTempFolder home;
    // Members are initialised in declaration order, so the temporary home exists before HOME is
    // pointed at it.
    ScopedEnv homeVar{"HOME", home.Path()};
    ScopedEnv configVar{"XDG_CONFIG_HOME", std::nullopt};
    ScopedEnv stateVar{"XDG_STATE_HOME", std::nullopt};
};

TEST_F(SettingsPathTest, FollowsXdgFoldersWhenNothingBesideTheProgram) {
    // The test program's folder holds no settings file of these names.
    EXPECT_EQ(platform::SettingsFilePath("NoSuchSettings.ini"), home.Path() + "/.config/porter/NoSuchSettings.ini");
    {
        ScopedEnv config("XDG_CONFIG_HOME", home.Path() + "/cfg/");
        EXPECT_EQ(platform::SettingsFilePath("Porter.ini"), home.Path() + "/cfg/porter/Porter.ini");
    }
    {
        ScopedEnv relative("XDG_CONFIG_HOME", std::string("relative/cfg"));
        // A relative XDG_CONFIG_HOME is ignored, and the default under HOME is used instead.
        EXPECT_EQ(platform::SettingsFilePath("Porter.ini"), home.Path() + "/.config/porter/Porter.ini");
    }
    EXPECT_EQ(platform::LogFolder(), home.Path() + "/.local/state/porter");
    ScopedEnv state("XDG_STATE_HOME", home.Path() + "/st");
    EXPECT_EQ(platform::LogFolder(), home.Path() + "/st/porter");
    // Nothing is created by asking.
    struct stat info {};
    EXPECT_NE(stat((home.Path() + "/.config").c_str(), &info), 0);
}

TEST_F(SettingsPathTest, PrefersTheFileBesideTheProgram) {
    // A file name of this test alone, so that parallel tests never see it.
    std::string name = "SettingsPathTest" + std::to_string(getpid()) + ".ini";
    std::string beside = platform::ProgramFolder() + "/" + name;
    platform_test::WriteAll(beside, "[A]\n");
    EXPECT_EQ(platform::SettingsFilePath(name), beside);
    // Once the file beside the program is gone, the lookup falls back to the XDG default under
    // HOME.
    unlink(beside.c_str());
    EXPECT_EQ(platform::SettingsFilePath(name), home.Path() + "/.config/porter/" + name);
}

TEST_F(SettingsPathTest, MakeFoldersCreatesPrivateParents) {
    std::string deep = home.Path() + "/x/y/z";
    ASSERT_TRUE(platform::MakeFolders(deep));
    ASSERT_TRUE(platform::MakeFolders(deep));  // existing is fine
    struct stat info {};
    ASSERT_EQ(stat((home.Path() + "/x").c_str(), &info), 0);
    // Parent folders are created with mode 0700, private to the user.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    platform_test::WriteAll(home.Path() + "/file", "");
    // A path that runs through an ordinary file cannot be created, so MakeFolders reports failure
    // instead of throwing.
    EXPECT_FALSE(platform::MakeFolders(home.Path() + "/file/sub"));
}

}  // namespace
