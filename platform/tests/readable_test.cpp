// Each reason WhyUnreadable gives, with the system's text the programs show.
#include "platform/readable.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "platform/tempfiles.hpp"
#include "platform_test/support.hpp"

namespace {

using Kind = platform::Unreadable::Kind;

// A socket file stays on disk after its descriptor is closed, and nobody (root neither) can
// open it for reading: the open itself fails, whatever the mode bits say.
void MakeSocketFile(const std::string& path) {
    // The path and its terminating null, which the memcpy also copies, must fit in sun_path.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    // The descriptor is closed before the result is asserted, so a failed ASSERT, which returns
    // early, cannot leak it.
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::close(fd);
    ASSERT_EQ(bound, 0) << std::strerror(errno);
}

TEST(WhyUnreadable, NamesWhatStandsInTheWay) {
    platform::PrivateTempFolder folder;
    ASSERT_TRUE(folder.Valid());
    platform_test::WriteAll(folder.FilePath("file"), "text");
    platform_test::WriteAll(folder.FilePath("locked"), "text");
    // Mode 0 removes every permission bit, so an unprivileged open of this file is refused.
    ASSERT_EQ(::chmod(folder.FilePath("locked").c_str(), 0), 0);
    ASSERT_EQ(::mkdir(folder.FilePath("folder").c_str(), 0700), 0);
    MakeSocketFile(folder.FilePath("socket"));
    ASSERT_EQ(::mkfifo(folder.FilePath("pipe").c_str(), 0600), 0);

    // Each case gives what it checks, the path, the expected kind, and the system's error text
    // expected as the reason; an empty name counts as NotFound, and a folder is reported by kind
    // alone.
    struct Case {
        const char* why;
        std::string path;
        std::optional<Kind> kind;  // nothing: readable
        const char* reason;
    } cases[] = {
        {"a plain file reads", folder.FilePath("file"), std::nullopt, ""},
        {"a missing file", folder.FilePath("missing"), Kind::NotFound, "No such file or directory"},
        {"a file on the way is no folder", folder.FilePath("file") + "/x", Kind::NotFound, "Not a directory"},
        {"an empty name", "", Kind::NotFound, "No such file or directory"},
        {"a folder has no reason text", folder.FilePath("folder"), Kind::Folder, ""},
        {"a socket is there but does not open", folder.FilePath("socket"), Kind::NotOpened,
         "No such device or address"},
        {"a named pipe without a writer answers at once", folder.FilePath("pipe"), std::nullopt, ""},
    };
    for (const Case& c : cases) {
        const std::optional<platform::Unreadable> why = platform::WhyUnreadable(c.path);
        // Presence must match before anything else; a path wrongly seen as readable or unreadable
        // stops the loop here, before kind and reason are compared.
        ASSERT_EQ(why.has_value(), c.kind.has_value()) << c.why;
        if (!why) continue;
        EXPECT_EQ(why->kind, *c.kind) << c.why;
        EXPECT_EQ(why->reason, c.reason) << c.why;
    }
    if (::geteuid() != 0) {  // root opens a file of mode 0
        const std::optional<platform::Unreadable> why = platform::WhyUnreadable(folder.FilePath("locked"));
        ASSERT_TRUE(why.has_value());
        EXPECT_EQ(why->kind, Kind::NotOpened);
        EXPECT_EQ(why->reason, "Permission denied");
    }
}

}  // namespace
