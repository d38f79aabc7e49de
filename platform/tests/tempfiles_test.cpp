/*
 * Tests the temporary-file helpers against a scratch folder. The fixture makes a private folder
 * under the real temporary folder and points TMPDIR at it for each test, so TempFolder,
 * CreateUniqueTempFile and nested PrivateTempFolder objects all land inside it and go away with
 * it. The tests cover how TMPDIR is followed, the mode and naming of unique files, deletion, and a
 * private folder removing its contents when it is destroyed.
 */
#include "platform/tempfiles.hpp"
#include "platform_test/support.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

using platform_test::ScopedEnv;

namespace {

// Returns only the permission bits, masked with 0777, and returns 0 when stat fails, so a missing
// path never matches 0600 or 0700.
mode_t ModeOf(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

// Uses lstat, so a dangling or outward-pointing symbolic link still counts as existing and is not
// followed.
bool Exists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

class TempFilesTest : public ::testing::Test {
protected:
    platform::PrivateTempFolder scratch;  // made under the real temporary folder
    ScopedEnv tmpdir{"TMPDIR", scratch.Path() + "/"};
};

TEST_F(TempFilesTest, TempFolderFollowsTmpdir) {
    EXPECT_EQ(platform::TempFolder(), scratch.Path());
    // An empty TMPDIR falls back to /tmp just as an unset one does.
    ScopedEnv empty("TMPDIR", std::string());
    EXPECT_EQ(platform::TempFolder(), "/tmp");
    ScopedEnv unset("TMPDIR", std::nullopt);
    EXPECT_EQ(platform::TempFolder(), "/tmp");
}

TEST_F(TempFilesTest, UniqueFilesArePrivateAndDistinct) {
    std::string first = platform::CreateUniqueTempFile("TW");
    std::string second = platform::CreateUniqueTempFile("TW");
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    // An rfind starting at position 0 that returns 0 is a prefix test: the file is scratch +
    // "/TW...".
    EXPECT_EQ(first.rfind(scratch.Path() + "/TW", 0), 0u);
    EXPECT_EQ(ModeOf(first), 0600u);
    EXPECT_TRUE(platform::DeleteFile(first));
    EXPECT_FALSE(Exists(first));
    EXPECT_TRUE(platform::DeleteFile(first));  // already gone counts as deleted
    // A prefix that carries a path separator gives no file.
    EXPECT_TRUE(platform::CreateUniqueTempFile("../TW").empty());
    ScopedEnv missing("TMPDIR", scratch.Path() + "/missing");
    EXPECT_TRUE(platform::CreateUniqueTempFile("TW").empty());
}

TEST_F(TempFilesTest, PrivateFolderIsRemovedWithItsFiles) {
    std::string path;
    std::string outside = scratch.Path() + "/outside";
    platform_test::WriteAll(outside, "keep");
    {
        platform::PrivateTempFolder folder;
        ASSERT_TRUE(folder.Valid());
        path = folder.Path();
        EXPECT_EQ(path.rfind(scratch.Path() + "/", 0), 0u);
        EXPECT_EQ(ModeOf(path), 0700u);
        platform_test::WriteAll(folder.FilePath("gx6in"), "data");
        EXPECT_TRUE(Exists(path + "/gx6in"));
        ASSERT_EQ(symlink(outside.c_str(), folder.FilePath("link").c_str()), 0);
        EXPECT_TRUE(folder.FilePath("../x").empty());
        EXPECT_TRUE(folder.FilePath("..").empty());

        // The move hands over the path, so the folder is removed only once, when moved leaves the
        // block.
        platform::PrivateTempFolder moved(std::move(folder));
        EXPECT_FALSE(folder.Valid());  // NOLINT(bugprone-use-after-move): the moved-from state is the point
        EXPECT_EQ(moved.Path(), path);
    }
    EXPECT_FALSE(Exists(path));
    EXPECT_EQ(platform_test::ReadAll(outside), "keep");  // links are removed, not followed
}

}  // namespace
