#pragma once
// Runs the real porter program in batch mode (platform_test::ProgramSession), and the QDT
// files its tests load.
#include <string>
#include <vector>

#include "platform_test/program_session.hpp"

namespace porter_test {

using PorterResult = platform_test::ProgramRun;

// The session's runs of porter itself, or of another program that starts it.
class PorterRunner : public platform_test::ProgramSession {
public:
    PorterResult Run(const std::vector<std::string>& arguments, const std::string& script = "") {
        return Start(platform_test::Program("porter"), arguments, script);
    }
    PorterResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& script = "") {
        return Start(program, arguments, script);
    }
};

// A QDT file of contacts with a description of two lines and a data section of dataBytes
// bytes (line ends and end byte included, at least 8).
inline std::string ContactsQdt(size_t dataBytes = 13, const std::string& alert = "") {
    std::string line(dataBytes - 3, 'x');
    std::string text =
        "<VELTA QDT DATA>\r\n<DATA TYPE>\r\nCONTACTS\r\n</DATA TYPE>\r\n<TITLE>\r\nPhone list\r\n</TITLE>\r\n"
        "<CATEGORY>\r\nWork\r\n</CATEGORY>\r\n<DESCRIPTION>\r\nFriends\r\nand family\r\n</DESCRIPTION>\r\n";
    if (!alert.empty()) text += "<ALERT>\r\n" + alert + "\r\n</ALERT>\r\n";
    return text + "<DATA>\r\n" + line + "\r\n</DATA>\r\n";
}

// A schedule QDT file whose data section an RV converter accepts.
inline std::string ScheduleQdt() {
    return "<VELTA QDT DATA>\r\n<DATA TYPE>\r\nSCHEDULE\r\n</DATA TYPE>\r\n<TITLE>\r\nDates\r\n</TITLE>\r\n"
           "<CATEGORY>\r\nHome\r\n</CATEGORY>\r\n<DATA>\r\nVelta Download Data V1.0\r\n\"C\",\"D\",\" \"\r\n"
           "\"I\",\"ATTR\",\"TIM1\",\"MEM1\"\r\n\"T\",\"ATTRIBUTE\",\"START TIME\",\"DESCRIPTION\"\r\n"
           "\"D\",\" \",\"199912311530  \",\"Meeting\"\r\n</DATA>\r\n";
}

}  // namespace porter_test
