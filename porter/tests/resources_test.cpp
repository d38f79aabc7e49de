/*
 * Checks the program's text and settings helpers inside the test process, without starting porter.
 * The areas covered are one-field text formatting, the mapping from a language value to a library
 * name, how a loaded library overrides the built-in texts, the dialog templates' layout, and
 * reading and writing the settings file. Each settings test uses its own private temporary folder,
 * so no file carries over between tests or cases.
 */
#include "dialogs/resources.hpp"
#include "porter/settings.hpp"

#include "platform_test/support.hpp"
#include "platform/tempfiles.hpp"

#include <gtest/gtest.h>

namespace {

// Only the first field is substituted, and later fields stay as literal text; for example "Port %d
// (%s)" with 12 gives "Port 12 (%s)".
TEST(ResourcesTest, FormattingReplacesOnlyTheFirstField) {
    EXPECT_EQ(porter::FormatText("%s is not available !", "COM4"), "COM4 is not available !");
    EXPECT_EQ(porter::FormatText("%s and %s %d", "a"), "a and %s %d");
    EXPECT_EQ(porter::FormatText("no field", "x"), "no field");
    EXPECT_EQ(porter::FormatNumber("COM%1d", 3), "COM3");
    EXPECT_EQ(porter::FormatNumber("Port %d (%s)", 12), "Port 12 (%s)");
    // Neither "%n" nor the following "%s" is taken as the number's field, so the text comes back
    // unchanged.
    EXPECT_EQ(porter::FormatNumber("%n%s", 1), "%n%s");  // never a printf format
}

// Only the six exact values map to "Res<value>.so". Other capitalisations, empty text and a path
// such as "../Ger" give no name, so the value cannot name a file outside that set.
TEST(ResourcesTest, LanguageValuesAreExact) {
    struct Case {
        const char* value;
        const char* library;
    } cases[] = {
        {"Ger", "ResGer.so"}, {"Fre", "ResFre.so"}, {"Ita", "ResIta.so"}, {"Dut", "ResDut.so"}, {"Spa", "ResSpa.so"},
        {"Por", "ResPor.so"}, {"ger", nullptr},     {"GER", nullptr},     {"", nullptr},        {"../Ger", nullptr},
    };
    for (const Case& c : cases) {
        std::optional<std::string> name = porter::LanguageLibraryName(c.value);
        if (c.library)
            EXPECT_EQ(name, std::string(c.library)) << c.value;
        else
            EXPECT_FALSE(name) << c.value;
    }
}

TEST(ResourcesTest, LoadedLibraryReplacesWhatItHasAndKeepsTheRest) {
    porter::CResources resources;
    EXPECT_FALSE(resources.LoadLanguage("Fre"));  // no such library: the own texts, no message
    // "ger" fails earlier, at the name mapping. Either failure leaves the built-in texts in use,
    // as the next check shows.
    EXPECT_FALSE(resources.LoadLanguage("ger"));
    EXPECT_EQ(resources.String(porter::kIdsSpecifyQdt), "Please specify a QDT file !");
    ASSERT_TRUE(resources.LoadLanguage("Ger"));
    EXPECT_EQ(resources.String(porter::kIdsSpecifyQdt), "Bitte geben Sie eine QDT-Datei an !");
    // The German library has no entry for this string or for control 2 of Options, so both come
    // back in English. A library replaces only the entries it holds, and index -1 asks for the
    // dialog caption.
    EXPECT_EQ(resources.String(porter::kIdsComPortError), "COM port error");
    EXPECT_EQ(resources.DialogText(porter::kDialogOptions, -1), "Optionen");
    EXPECT_EQ(resources.DialogText(porter::kDialogOptions, 2), "Setup Communications");
    EXPECT_EQ(resources.ControlText(porter::kDialogForm, 1009), "&Laden");
    // An unknown id gives an empty string rather than an error.
    EXPECT_EQ(resources.String(99999), "");
}

// The form keeps its layout units and control order, so control 0 is the default Load button with
// id 1009.
TEST(ResourcesTest, DialogTablesKeepIdsTextsAndLayout) {
    const porter::DialogTemplate& form = porter::Dialog(porter::kDialogForm);
    EXPECT_EQ(form.width, 272);
    EXPECT_EQ(form.height, 166);
    ASSERT_EQ(form.controls.size(), 22u);
    EXPECT_EQ(form.controls[0].id, 1009u);
    EXPECT_STREQ(form.controls[0].text, "&Load");
    EXPECT_EQ(form.controls[0].kind, porter::ControlKind::DefaultButton);
    EXPECT_EQ(porter::Dialog(porter::kDialogProgress).controls.size(), 4u);
    EXPECT_STREQ(porter::Dialog(porter::kDialogOptions).caption, "Options");
    EXPECT_EQ(porter::Dialog(porter::kDialogCategory).controls.size(), 12u);
}

// With no file present, every value is a default. The second argument becomes the message caption
// only when it is not empty.
TEST(SettingsTest, DefaultsAndClamps) {
    platform::PrivateTempFolder folder;
    std::string file = folder.FilePath("Porter.ini");
    porter::PorterSettings defaults = porter::ReadPorterSettings(file, "");
    EXPECT_EQ(defaults.port, -1);
    EXPECT_EQ(defaults.mode, 0);
    EXPECT_TRUE(defaults.infraredOffered);
    EXPECT_EQ(defaults.dmIrdaOkTimeoutMinutes, 6);
    EXPECT_EQ(defaults.gxIrdaErrorTimeoutMinutes, 15);
    EXPECT_EQ(defaults.messageCaption, "Downloader");  // an empty string 61260 gives the literal
    EXPECT_EQ(defaults.linkType, porter::kLinkRv);
    EXPECT_EQ(defaults.jexTimeoutMs, 5000);
    EXPECT_EQ(porter::ReadPorterSettings(file, "Lader").messageCaption, "Lader");

    // Worked clamps from these cases: Type 7 and Type 0 fall back to link type 2, while Type 1 is
    // kept. JeXTimeout 50 rises to 1000. RVTimeout 60000 drops to 10000 and 999 rises to 1000.
    // GX7IR=0 turns the infrared offer off.
    struct Case {
        const char* type;
        const char* jex;
        const char* rv;
        int linkType, jexMs, rvMs;
    } cases[] = {
        {"7", "50", "60000", 2, 1000, 10000},
        {"1", "1000", "10000", 1, 1000, 10000},
        {"0", "2500", "999", 2, 2500, 1000},
    };
    for (const Case& c : cases) {
        platform_test::WriteAll(file, std::string("[TypeIdentify]\nType=") + c.type + "\nJeXTimeout=" + c.jex +
                                          "\nRVTimeout=" + c.rv + "\n[Commport]\nGX7IR=0\n");
        porter::PorterSettings settings = porter::ReadPorterSettings(file, "");
        EXPECT_EQ(settings.linkType, c.linkType) << c.type;
        EXPECT_EQ(settings.jexTimeoutMs, c.jexMs) << c.jex;
        EXPECT_EQ(settings.rvTimeoutMs, c.rvMs) << c.rv;
        EXPECT_FALSE(settings.infraredOffered);
    }
}

// The port value replaces Port in place and Mode is appended to [Commport]. The missing
// [TypeIdentify] section is added at the end after a blank line, and the [Install] section is left
// as it was.
TEST(SettingsTest, WriteBackTouchesOnlyItsThreeValues) {
    platform::PrivateTempFolder folder;
    std::string file = folder.FilePath("Porter.ini");
    platform_test::WriteAll(file, "[Install]\nLanguage=Ger\n[Commport]\nPort=1\nGX7IR=0\n");
    ASSERT_TRUE(porter::WritePorterSettings(file, 3, 1, 1));
    EXPECT_EQ(platform_test::ReadAll(file),
              "[Install]\nLanguage=Ger\n[Commport]\nPort=3\nGX7IR=0\nMode=1\n\n[TypeIdentify]\nType=1\n");
}

}  // namespace
