/*
 * Builds organizer-sim options for the tests. Each seed is an application code, a colon, and the
 * slot bytes in hex: a flag byte, then each field as hex text closed by a 00 byte. Seeds() returns
 * eight such records, and their order decides the ids the simulator assigns. With() joins option
 * lists, keeping the first list in front. CommandCodes() reads back, from the simulator's JSON
 * record, the code of each command it received, in order.
 */
#pragma once
// Records seeded on organizer-sim in the layouts porter writes, and the organizer's store and
// commands as its JSON record tells them.
#include <string>
#include <vector>

#include "platform_test/support.hpp"
#include "simkit/sim_process.hpp"
#include "simkit/stored_records.hpp"

namespace rvtool_test {

using platform_test::HexText;

// Slot bytes (without id) of records as porter writes them.
inline std::string ContactSeed(const std::string& name, const std::string& phones, const std::string& mails,
                               const std::string& addresses) {
    // Flag byte 01, then name, phones, mails and addresses, each closed by a 00 byte, giving the
    // five fields a contact needs.
    return "0x0200:01" + HexText(name) + "00" + HexText(phones) + "00" + HexText(mails) + "00" + HexText(addresses) +
           "00";
}
inline std::string ScheduleSeed(const std::string& flag, const std::string& bcd, const std::string& text) {
    // The flag and the date come already in hex. BCD hex digits are the date's decimal digits, so
    // they are passed in as they are, without HexText.
    return "0x0110:" + flag + bcd + "00" + HexText(text) + "00";
}
inline std::string AnniversarySeed(const std::string& bcd, const std::string& text) {
    return "0x3800:01" + bcd + "00" + HexText(text) + "00";
}
inline std::string MemoSeed(const std::string& title, const std::string& body) {
    return "0x0300:01" + HexText(title) + "00" + HexText(body) + "00";
}

inline std::vector<std::string> Seeds() {
    // The order is two contacts, three schedule entries, two anniversaries and one memo. The
    // second contact's name is in single-byte form (0xFC), which exports have to turn into UTF-8.
    // The three schedule entries show an alarm with start and end, an entry with no times, and one
    // with a start only.
    return {"--seed",
            ContactSeed("Doe, John", "H:555-0101\tB:555-0102\tM:555-0105\tP:555-0106",
                        "E1:john@example.org\tE2:third@example.org\tE3:second@example.org",
                        "H:\t1 Main St Springfield IL\tB:\t2 Work Rd\t"),
            "--seed",
            ContactSeed("M\xFCller, J\xFCrgen", "F:555-0203", "", ""),
            "--seed",
            ScheduleSeed("41", "1999123115301700", "Meeting\tRoom 4\t"),
            "--seed",
            ScheduleSeed("01", "20000229FFFFFFFF", "Holiday"),
            "--seed",
            ScheduleSeed("01", "200106040930FFFF", "Dentist"),
            "--seed",
            AnniversarySeed("1231", "New year's eve"),
            "--seed",
            AnniversarySeed("0229", "Leap day"),
            "--seed",
            MemoSeed("Shopping", "milk\tbread")};
}

// Takes the first list by value, appends the second, and returns the result, so the first list's
// options come first.
inline std::vector<std::string> With(std::vector<std::string> options, const std::vector<std::string>& more) {
    options.insert(options.end(), more.begin(), more.end());
    return options;
}

inline std::vector<std::string> CommandCodes(const simkit::Json& record) {
    std::vector<std::string> codes;
    for (const simkit::Json& command : record["commands"].Items()) codes.push_back(command["code"].AsString());
    return codes;
}

}  // namespace rvtool_test
