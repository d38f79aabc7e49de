// The doctor's report in plain words and as one JSON document, both from one result.
#include <algorithm>

#include "platform/text.hpp"
#include "porter/doctor.hpp"

namespace porter {

namespace {

// Maps a probe outcome to the fixed token used in the JSON "seen" field. NotOpened, and any value
// the switch does not list, fall through to "not-opened".
const char* SeenName(LineSeen seen) {
    switch (seen) {
        case LineSeen::Answered:
            return "answered";
        case LineSeen::Nothing:
            return "nothing";
        case LineSeen::EchoOnly:
            return "echo-only";
        case LineSeen::Noise:
            return "noise";
        case LineSeen::NotOpened:
            break;
    }
    return "not-opened";
}

// Gives the JSON "access" token for one open result. Other, and any unlisted value, fall through
// to "cannot-open", so each device always gets exactly one token.
const char* AccessName(platform::OpenError error) {
    switch (error) {
        case platform::OpenError::None:
            return "usable";
        case platform::OpenError::NotFound:
            return "missing";
        case platform::OpenError::PermissionDenied:
            return "permission-denied";
        case platform::OpenError::InUse:
            return "in-use";
        case platform::OpenError::NotSerial:
            return "not-serial";
        case platform::OpenError::Other:
            break;
    }
    return "cannot-open";
}

// Builds the plain-words text for one probe. Only the Noise case uses the byte count: 1 gives "1
// byte came" and 3 gives "3 bytes came".
std::string SeenText(const DoctorProbe& probe) {
    const std::string bytes = std::to_string(probe.bytes) + (probe.bytes == 1 ? " byte came" : " bytes came");
    switch (probe.seen) {
        case LineSeen::Answered: {
            // The memory part is added only when the probe filled it in, so a bare answer reads
            // just "answered: " followed by the model.
            std::string text = "answered: " + probe.model;
            if (!probe.memory.empty()) text += "; memory: " + probe.memory;
            return text;
        }
        case LineSeen::Nothing:
            return "nothing on the line";
        case LineSeen::EchoOnly:
            return "echo only: what was sent came back, but no organizer answered (cable or adapter without an "
                   "organizer, or the organizer is off)";
        case LineSeen::Noise:
            return bytes + ", but no answer on this path (noise, or an organizer at another rate or on another path)";
        case LineSeen::NotOpened:
            break;
    }
    return "not probed: the port cannot be opened";
}

// Joins names with ", " and leaves no separator at the end: {"COM3", "COM4"} gives "COM3, COM4",
// and an empty list gives an empty string. The separator is added only once the text is no longer
// empty.
std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

}  // namespace

// Returns true as soon as any probe answered. An empty probe list gives false. The JSON's
// "organizer_answered" field comes from here.
bool DoctorReport::OrganizerAnswered() const {
    return std::any_of(probes.begin(), probes.end(),
                       [](const DoctorProbe& probe) { return probe.seen == LineSeen::Answered; });
}

// Writes the device section, a blank line, the probe section and a final Result line. The Result
// line is always written, and it is judged from the probes whether or not a port was chosen.
std::string DoctorText(const DoctorReport& report) {
    std::string text = "Serial ports, as seen by user " + report.user + ":\n";
    if (report.devices.empty()) {
        text +=
            "  none: no USB serial adapter, no built-in port with a UART, and no COM name set in [Ports] or "
            "COM<n>_DEVICE\n";
    }
    // Each device gets a header line, then one access line picked in this order: usable, then a
    // fix when there is one, and otherwise the bare reason.
    for (const DoctorDevice& device : report.devices) {
        text += "  " + device.device + " (" + device.kind + ")";
        text += device.comNames.empty() ? ", no COM name\n" : ": " + Joined(device.comNames) + "\n";
        if (!device.stableName.empty()) text += "    stable name: " + device.stableName + "\n";
        if (device.access == platform::OpenError::None) {
            text += "    this user may open it\n";
        } else if (!device.fix.empty()) {
            // The reason ends with the same fix: the fix alone reads better on a line of its own.
            text += "    this user may not open it\n    fix: " + device.fix + "\n";
        } else {
            text += "    cannot be opened: " + device.reason + "\n";
        }
    }
    text += "\n";
    // When no port was chosen, the probe lines are not written here. Only the reason appears in
    // this section.
    if (report.chosenPort.empty()) {
        text += "No organizer probe: " + report.noPortReason + "\n";
    } else {
        text += "Organizer on " + report.chosenPort + " (" + report.chosenDevice + "):\n";
        for (const DoctorProbe& probe : report.probes) {
            text += "  " + probe.path + ": " + SeenText(probe);
            if (!probe.detail.empty()) text += " (" + probe.detail + ")";
            text += "\n";
        }
    }
    // The Result line names the first probe that answered, in probe order. Several answering
    // probes still give one line.
    const auto answered = std::find_if(report.probes.begin(), report.probes.end(),
                                       [](const DoctorProbe& probe) { return probe.seen == LineSeen::Answered; });
    text += answered == report.probes.end()
                ? "Result: no organizer answered.\n"
                : "Result: an organizer answered on " + report.chosenPort + " (" + answered->path + ").\n";
    return text;
}

// Builds the JSON by joining strings, with every text value passed through JsonQuoted. Device
// fields are written even when empty, for example "stable_name": "". Array items after the first
// are preceded by ", ", so no comma trails.
std::string DoctorJson(const DoctorReport& report) {
    using platform::JsonQuoted;
    std::string json = "{\"user\": " + JsonQuoted(report.user) + ", \"devices\": [";
    for (size_t i = 0; i < report.devices.size(); ++i) {
        const DoctorDevice& device = report.devices[i];
        json += i == 0 ? "" : ", ";
        json += "{\"device\": " + JsonQuoted(device.device) + ", \"kind\": " + JsonQuoted(device.kind) +
                ", \"com_names\": [";
        for (size_t n = 0; n < device.comNames.size(); ++n)
            json += (n == 0 ? "" : ", ") + JsonQuoted(device.comNames[n]);
        json += "], \"stable_name\": " + JsonQuoted(device.stableName) +
                ", \"access\": " + JsonQuoted(AccessName(device.access)) +
                ", \"reason\": " + JsonQuoted(device.reason) + ", \"fix\": " + JsonQuoted(device.fix) +
                ", \"holders\": [";
        // Each holder becomes {"pid": n, "name": "..."}, with the pid written unquoted as a
        // number.
        for (size_t h = 0; h < device.holders.size(); ++h) {
            json += (h == 0 ? "" : ", ") + std::string("{\"pid\": ") + std::to_string(device.holders[h].pid) +
                    ", \"name\": " + JsonQuoted(device.holders[h].name) + "}";
        }
        json += std::string("], \"holders_incomplete\": ") + (device.holdersIncomplete ? "true" : "false") + "}";
    }
    json += "], \"port\": " + JsonQuoted(report.chosenPort) + ", \"port_device\": " + JsonQuoted(report.chosenDevice);
    // The "no_port_reason" key appears only when no port was chosen. Otherwise the key is left out
    // entirely rather than written empty.
    if (report.chosenPort.empty()) json += ", \"no_port_reason\": " + JsonQuoted(report.noPortReason);
    json += ", \"probes\": [";
    for (size_t i = 0; i < report.probes.size(); ++i) {
        const DoctorProbe& probe = report.probes[i];
        json += (i == 0 ? "" : ", ") + std::string("{\"path\": ") + JsonQuoted(probe.path) +
                ", \"seen\": " + JsonQuoted(SeenName(probe.seen)) + ", \"model\": " + JsonQuoted(probe.model) +
                ", \"memory\": " + JsonQuoted(probe.memory) + ", \"detail\": " + JsonQuoted(probe.detail) +
                ", \"bytes\": " + std::to_string(probe.bytes) + "}";
    }
    // The document ends with a newline after the closing brace.
    json += std::string("], \"organizer_answered\": ") + (report.OrganizerAnswered() ? "true" : "false") + "}\n";
    return json;
}

}  // namespace porter
