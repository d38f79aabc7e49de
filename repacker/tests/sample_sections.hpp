/*
 * Holds the sample data sections for the converter tests, each paired with the name of its golden
 * file and the category number it is converted with. Every section is built the same way:
 * `kHeader`, then quoted, comma-separated lines that each end in CRLF, then a final 0x1A byte. The
 * first field of each line is a tag. "C" opens the section, "I" lists field codes, "T" gives
 * column titles, and each "D" line carries one record. A test walks `kSections` and compares each
 * converted section with the golden file of the same name.
 */
#pragma once
// Data sections of every application, as the downloader hands them over, with the category
// number each is converted with. Their box files are the golden files of the same name.
#include <cstdint>
#include <string>

namespace samples {

// Each case prepends this line by concatenation, so a change here reaches every section at once.
inline const std::string kHeader = "Velta Download Data V1.0\r\n";

struct GoldenCase {
    // Name of the golden file that this section must convert to.
    const char* golden;
    // Contacts is the only case that uses 5; every other case uses 13.
    int32_t category;
    // The full bytes as handed over, including the header, the CRLF line ends and the closing
    // 0x1A.
    std::string section;
};

inline const GoldenCase kSections[] = {
    {"memo", 13,
     kHeader + "\"C\",\"M\",\" \"\r\n"
               "\"I\",\"ATTR\",\"TTL1\",\"MEM1\"\r\n"
               "\"T\",\"ATTRIBUTE\",\"TITLE\",\"TEXT\"\r\n"
               "\"D\",\" \",\"Shopping\",\"Milk\x1F"
               "Bread\"\r\n"
               "\"D\",\" \",\"Call Bob\",\"\"\r\n"
               "\x1A"},
    {"memo-empty", 13,
     kHeader + "\"C\",\"M\",\" \"\r\n"
               "\"I\",\"ATTR\",\"TTL1\",\"MEM1\",\"DATE\"\r\n"
               "\"T\",\"ATTRIBUTE\",\"TITLE\",\"TEXT\",\"DATE\"\r\n"
               "\x1A"},
    {"anniversary", 13,
     kHeader + "\"C\",\"E\",\" \"\r\n"
               "\"I\",\"MEM1\",\"ATTR\",\"ANN1\",\"MEM1\"\r\n"
               "\"T\",\"TEXT\",\"ATTRIBUTE\",\"DAY\",\"TEXT\"\r\n"
               "\"D\",\"Independence\",\" \",\"19990704      \",\"second column\"\r\n"
               "\x1A"},
    {"schedule", 13,
     kHeader + "\"C\",\"D\",\" \"\r\n"
               "\"I\",\"ATTR\",\"TIM1\",\"TIM2\",\"ALRM\",\"MEM1\",\"ATTM\",\"SRPT\",\"LKTM\",\"RPST\","
               "\"CGR1\",\"QMEM\"\r\n"
               "\"T\",\"ATTRIBUTE\",\"START TIME\",\"END TIME\",\"ALARM TIME\",\"DESCRIPTION\","
               "\"ALARM FLAG\",\"REPEAT FLAG\",\"REPEAT LINK\",\"REPEAT INFO\",\"CATEGORY\","
               "\"Quick Memo\"\r\n"
               "\"D\",\" \",\"199912311530  \",\"199912311700  \",\"199912311515  \",\"Party\",\"*\","
               "\"00\",\"\",\"\",\"4D4953432E\",\"\"\r\n"
               "\"D\",\" \",\"20000101      \",\"20000101      \",\"\",\"New year\",\" \",\"00\",\"\","
               "\"\",\"4D4953432E\",\"\"\r\n"
               "\"D\",\" \",\"20000101      \",\"20000103      \",\"\",\"Trip\",\" \",\"00\",\"\",\"\","
               "\"4D4953432E\",\"\"\r\n"
               "\x1A"},
    {"contacts", 5,
     kHeader + "\"C\",\"A\",\" \"\r\n"
               "\"I\",\"ATTR\",\"NAME\",\"NAM2\",\"OFCE\",\"PSTN\",\"TEL2\",\"FAX2\",\"TEL1\",\"CPS1\","
               "\"PGR1\",\"TEL4\",\"IDN1\",\"IDN2\",\"IDN3\",\"IDN4\",\"STR2\",\"CTY2\",\"ADR2\","
               "\"ZIP2\",\"CRY2\",\"STR1\",\"CTY1\",\"ADR1\",\"ZIPC\",\"CRY1\",\"ADF1\",\"ADF2\","
               "\"RMRK\",\"CGR1\",\"QMEM\"\r\n"
               "\"T\",\"ATTRIBUTE\",\"LAST NAME\",\"FIRST NAME\",\"COMPANY\",\"TITLE\",\"OFFICE#\","
               "\"FAX#\",\"HOME#\",\"MOBILE#\",\"PAGER#\",\"OTHER#\",\"E-MAIL1\",\"E-MAIL2\","
               "\"E-MAIL3\",\"WEB SITE\",\"ADDRESS(W)\",\"CITY(W)\",\"STATE(W)\",\"ZIP CODE(W)\","
               "\"COUNTRY(W)\",\"ADDRESS(H)\",\"CITY(H)\",\"STATE(H)\",\"ZIP CODE(H)\",\"COUNTRY(H)\","
               "\"CUSTOM1\",\"CUSTOM2\",\"NOTES\",\"CATEGORY\",\"QMemo\"\r\n"
               "\"D\",\" \",\"Smith\",\"Ann\",\"ACME\",\"Boss\",\"555-1\",\"\",\"555-2\",\"\",\"\",\"\","
               "\"ann@x.org\",\"\",\"\",\"\",\"1 Main St\",\"Springfield\",\"IL\",\"62701\",\"USA\","
               "\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"Line1\x1FLine2\",\"4D4953432E\",\"\"\r\n"
               "\x1A"},
    {"userfile", 13,
     kHeader + "\"C\",\"U\",\" \"\r\n"
               "\"I\",\"ATTR\",\"CGR1\",\"FRE1\",\"FRE2\",\"FRE3\",\"FRE4\",\"FRE5\",\"FRE6\",\"FRE7\","
               "\"FRE8\",\"FRE9\",\"FREA\",\"FREB\",\"FREC\",\"FRED\",\"FREE\",\"FREF\",\"FREG\"\r\n"
               "\"T\",\"ATTRIBUTE\",\"CATEGORY\",\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"9\","
               "\"10\",\"11\",\"12\",\"13\",\"14\",\"15\",\"16\"\r\n"
               "\"D\",\" \",\"Tools\",\"a\",b,\"say \"\"hi\"\"\", x ,,,,,,,,,,,,\"p\"\r\n"
               "\x1A"},
};

}  // namespace samples
