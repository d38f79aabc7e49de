/*
 * Checks that script text is split into one queue of answers per question kind, keeping only the
 * lines meant for the named program. Comments, blank lines and lines prefixed for another program
 * are skipped. Unknown kinds are reported with their line number. Quoted words and key=value
 * options come out separated.
 */
#include "batch_script.hpp"

#include <gtest/gtest.h>

using ui::detail::BatchScript;
using ui::detail::ScriptAnswer;

namespace {

TEST(BatchScriptTest, QueuesAnswersPerKindForThisProgram) {
    const char* text =
        "# answers for a run\r\n"
        "message yes\n"
        "form load\n"
        "porter: options ok port=COM3 path=\"Infrared (IrDA)\"\n"
        "download: message no\n"
        "\n"
        "   message   cancel  \n"
        "category ok \"My Home\"\n"
        "shout loudly\n"
        "progress cancel after=3";
    std::vector<std::string> errors;
    BatchScript script = BatchScript::Parse(text, "porter", &errors);
    // Only the "shout" line is an error. The CR LF comment line, the blank line and the padded
    // line are all accepted.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "line 9: unknown question \"shout\"");

    std::optional<ScriptAnswer> first = script.Next("message");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->words, std::vector<std::string>{"yes"});
    EXPECT_EQ(first->line, 2);
    std::optional<ScriptAnswer> second = script.Next("message");
    ASSERT_TRUE(second);  // the line for download was skipped
    EXPECT_EQ(second->words, std::vector<std::string>{"cancel"});
    EXPECT_FALSE(script.Next("message"));

    std::optional<ScriptAnswer> options = script.Next("options");
    ASSERT_TRUE(options);
    EXPECT_EQ(options->words, std::vector<std::string>{"ok"});
    EXPECT_EQ(options->options.at("port"), "COM3");
    EXPECT_EQ(options->options.at("path"), "Infrared (IrDA)");

    std::optional<ScriptAnswer> category = script.Next("category");
    ASSERT_TRUE(category);
    EXPECT_EQ(category->words, (std::vector<std::string>{"ok", "My Home"}));
    // Each kind has its own queue, so taking answers in a different order than they were written
    // still works.
    EXPECT_EQ(script.Next("progress")->options.at("after"), "3");
    EXPECT_EQ(script.Next("form")->words[0], "load");
    EXPECT_FALSE(script.Next("form"));
}

}  // namespace
