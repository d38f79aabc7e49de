#pragma once
// QDT files for the JEX tests: a data file of one application, and a program download with
// its image, a data file and a further file beside it.
#include <string>

#include "platform_test/support.hpp"

namespace jex_test {

// A data section of the memo application (letter M) with a CGR1 column and `lines` data lines.
inline std::string MemoSection(size_t lines, char letter = 'M') {
    std::string data = "Velta Download Data V1.0\r\n\"C\",\"";
    data.push_back(letter);
    data += "\",\"F\"\r\n\"I\",\"CGR1\",\"QMEM\"\r\n\"T\",\"CATEGORY\",\"Memo\"\r\n";
    for (size_t i = 0; i < lines; ++i) data += "\"D\",\"\",\"memo line " + std::to_string(i) + "\"\r\n";
    return data;
}

// Writes a QDT file of the given data type, category and data section (without its end).
inline void WriteDataQdt(const std::string& path, const std::string& type, const std::string& category,
                         const std::string& section) {
    platform_test::WriteAll(path, "<VELTA QDT DATA>\r\n<TITLE>\r\nTest data\r\n</TITLE>\r\n<DATA TYPE>\r\n" + type +
                                      "\r\n</DATA TYPE>\r\n<CATEGORY>\r\n" + category +
                                      "\r\n</CATEGORY>\r\n<DATA>\r\n" + section + "</DATA>\r\n");
}

// A file with a header of `header` bytes after its length byte and a body of `body` bytes.
inline std::string ProgramBytes(uint8_t header, size_t body, char fill) {
    std::string bytes(1, static_cast<char>(header));
    for (uint8_t i = 0; i < header; ++i) bytes.push_back(static_cast<char>('h' + i % 8));
    for (size_t i = 0; i < body; ++i) bytes.push_back(static_cast<char>(fill + i % 13));
    return bytes;
}

// A program download in `folder`: GAME.BAS in the binary tail, levels.dat and readme.txt
// beside the QDT file.
inline std::string WriteProgramQdt(const std::string& folder, const std::string& image, const std::string& data,
                                   const std::string& further, const std::string& type = "BASIC") {
    platform_test::WriteAll(folder + "/levels.dat", data);
    platform_test::WriteAll(folder + "/readme.txt", further);
    std::string path = folder + "/game.qdt";
    platform_test::WriteAll(path, "<VELTA QDT DATA>\r\n<DATA TYPE>\r\n" + type +
                                      "\r\n</DATA TYPE>\r\n<TITLE>\r\nGame\r\n</TITLE>\r\n"
                                      "<CATEGORY>\r\nGAMES\r\n</CATEGORY>\r\n<CONTENT>\r\nBIN_PROG_1\r\n</CONTENT>\r\n"
                                      "<DATA>\r\nPFILE:GAME.BAS\r\nDFILE:levels.dat\r\nNFILE:readme.txt\r\n</DATA>\r\n"
                                      "<BIN>\r\n" +
                                      image);
    return path;
}

}  // namespace jex_test
