// The Debian package built from this build: every file in its Debian place, and the programs
// unpacked from it load a file into the simulated organizer on their own.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "installed_suite.hpp"
#include "platform/tempfiles.hpp"

namespace {

using installed::Output;

// cpack -G DEB of the build into a folder of its own; the package file.
std::string BuildPackage(const platform::PrivateTempFolder& work) {
    // The package is written to an "out" folder inside the private temp folder, so the scan below
    // sees only what this cpack run produced.
    const std::filesystem::path out = std::filesystem::path(work.Path()) / "out";
    // Output records a test failure itself when cpack cannot start or ends with a nonzero status;
    // the empty string returned here tells the caller, which asserts on it.
    if (!Output(
            {CPACK_COMMAND, "-G", "DEB", "--config", std::string(BUILD_DIR) + "/CPackConfig.cmake", "-B", out.string()},
            work.FilePath("cpack.log")))
        return {};
    // The first entry with a .deb extension, in directory iteration order, is taken as the
    // package.
    for (const auto& entry : std::filesystem::directory_iterator(out))
        if (entry.path().extension() == ".deb") return entry.path().string();
    ADD_FAILURE() << "cpack made no .deb in " << out;
    return {};
}

// One row of the layout check: a path relative to the unpacked root, whether it must exist or must
// be absent, and the reason printed when the expectation fails.
struct Placed {
    std::string path;  // below the unpacked root
    bool present;
    const char* why;
};

TEST(Package, UnpackedProgramsLoadIntoTheOrganizer) {
    // An empty DPKG_DEB or DPKG_SHLIBDEPS means that tool's path was not set for the build, so the
    // test skips instead of failing.
    if (std::string(DPKG_DEB).empty() || std::string(DPKG_SHLIBDEPS).empty())
        GTEST_SKIP() << "dpkg-deb and dpkg-shlibdeps (dpkg-dev) are needed to build the package";
    platform::PrivateTempFolder work;
    ASSERT_TRUE(work.Valid());
    const std::string package = BuildPackage(work);
    ASSERT_FALSE(package.empty());
    // dpkg-deb -x extracts the package's files under "root" without installing them, so every path
    // checked below is relative to that folder.
    const std::filesystem::path root = std::filesystem::path(work.Path()) / "root";
    ASSERT_TRUE(Output({DPKG_DEB, "-x", package, root.string()}, work.FilePath("unpack.log")));

    const std::string privateLib = "usr/" + std::string(SUITE_PRIVATE_LIBDIR);
    // With an empty MULTIARCH the pkg-config folder is usr/lib/pkgconfig; with a triplet such as
    // x86_64-linux-gnu it becomes usr/lib/x86_64-linux-gnu/pkgconfig.
    const std::string multiarch = std::string(MULTIARCH).empty() ? "" : std::string(MULTIARCH) + "/";
    const Placed places[] = {
        {"usr/bin/porter", true, "a program on PATH"},
        {"usr/bin/rvtool", true, "rvtool with the other programs"},
        {privateLib + "/KSRvCmnd.so", true, "the libraries in their private folder"},
        {privateLib + "/KSRvComm.so", true, "the driver plug-in beside the command library"},
        {"usr/include/ksc.h", true, "the public header"},
        {"usr/lib/" + multiarch + "pkgconfig/organizer-link.pc", true, "pkg-config's multiarch folder"},
        {"usr/share/man/man1/rvtool.1.gz", true, "man pages gzipped"},
        {"usr/share/man/man1/porter.1", false, "no man page left uncompressed"},
        {"usr/lib/udev/rules.d/60-organizer-serial.rules", true, "the udev rule where udev reads it"},
        {"usr/share/organizer-link", false, "not the plain install's inactive copy of the rule"},
        {"usr/share/doc/organizer-link/copyright", true, "Debian's copyright file"},
        {"usr/share/doc/organizer-link/changelog.Debian.gz", true, "Debian's changelog"},
        {"usr/share/applications/porter.desktop", true, "desktop entries"},
        {"usr/share/mime/packages/organizer-qdt.xml", true, "the QDT file type"},
        {"usr/share/icons/hicolor/scalable/apps/organizer-link.svg", true, "the icon"},
        {"usr/local", false, "nothing under the build's own prefix"},
    };
    // Existence is compared with present, so rows marked false fail when their path is there, for
    // example an uncompressed porter.1 or anything under usr/local.
    for (const Placed& place : places)
        EXPECT_EQ(std::filesystem::exists(root / place.path), place.present) << place.path << ": " << place.why;

    // The package's pkg-config file names the folders the package fills.
    platform_test::ScopedEnv searched("PKG_CONFIG_LIBDIR", (root / "usr/lib" / multiarch / "pkgconfig").string());
    // PKG_CONFIG_LIBDIR, set above, replaces pkg-config's default search folders; PKG_CONFIG_PATH
    // is passed std::nullopt so that the package's own organizer-link.pc is the one pkg-config is
    // meant to find.
    platform_test::ScopedEnv added("PKG_CONFIG_PATH", std::nullopt);
    const std::optional<std::string> libdir =
        Output({PKG_CONFIG, "--variable=privatelibdir", "organizer-link"}, work.FilePath("pkg-config.log"));
    ASSERT_TRUE(libdir);
    // Words drops the trailing newline, so the answer must be exactly one word: "/" followed by
    // usr/ and SUITE_PRIVATE_LIBDIR, the folder where the libraries were found above.
    EXPECT_EQ(installed::Words(*libdir), std::vector<std::string>{"/" + privateLib});

    // dpkg-shlibdeps computed the dependencies; dpkg runs only executable maintainer scripts.
    const std::optional<std::string> depends =
        Output({DPKG_DEB, "--field", package, "Depends"}, work.FilePath("f.log"));
    ASSERT_TRUE(depends);
    // A versioned libc6 entry in Depends is the kind of dependency dpkg-shlibdeps derives from the
    // packaged binaries.
    EXPECT_NE(depends->find("libc6 (>="), std::string::npos) << *depends;
    const std::filesystem::path control = std::filesystem::path(work.Path()) / "control";
    // dpkg-deb --control extracts the control archive, which includes the maintainer scripts, into
    // its own folder so that their file modes can be read.
    ASSERT_TRUE(Output({DPKG_DEB, "--control", package, control.string()}, work.FilePath("control.log")));
    for (const char* script : {"postinst", "postrm"}) {
        const auto permissions = std::filesystem::status(control / script).permissions();
        EXPECT_NE(permissions & std::filesystem::perms::owner_exec, std::filesystem::perms::none) << script;
    }

    // The unpacked programs find their libraries, and each other, by their run path alone.
    platform_test::ScopedEnv loader("LD_LIBRARY_PATH", std::nullopt);
    // LD_LIBRARY_PATH has been taken out above, so porter can only start if its run path leads it
    // to the private libraries.
    const std::optional<std::string> version =
        Output({(root / "usr/bin/porter").string(), "--version"}, work.FilePath("version.log"));
    ASSERT_TRUE(version);
    EXPECT_NE(version->find(SUITE_VERSION), std::string::npos) << *version;

    // The unpacked download program must load a file into the simulated organizer.
    installed::ExpectLoadsACard(root / "usr/bin/download");
}

}  // namespace
