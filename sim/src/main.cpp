// organizer-sim: an organizer at the far end of a pseudo-terminal, for tests and the demo.
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <unistd.h>

#include "jex_organizer.hpp"
#include "journal.hpp"
#include "json_text.hpp"
#include "options.hpp"
#include "pty_line.hpp"
#include "replay.hpp"
#include "rv_organizer.hpp"

namespace {

// Writing to a temporary name and renaming means a starter watching the link file sees it only
// once the path line is complete; fclose runs even when fprintf failed, and either failure leaves
// the rename undone.
bool WriteLinkFile(const std::string& path, const std::string& device) {
    std::string temporary = path + ".tmp";
    FILE* file = std::fopen(temporary.c_str(), "w");
    if (!file) return false;
    bool ok = std::fprintf(file, "%s\n", device.c_str()) > 0;
    ok = std::fclose(file) == 0 && ok;
    return ok && std::rename(temporary.c_str(), path.c_str()) == 0;
}

// The recording named by --replay, or false with the reason on standard error.
bool ReadRecording(const std::string& path, sim::SessionRecording& recording) {
    // An unopenable file keeps the message "cannot be read"; otherwise the parser gets the whole
    // file and a false return prints whatever it left in error.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    if (in) text << in.rdbuf();
    std::string error = "cannot be read";
    if (in && sim::ParseSessionRecording(text.str(), recording, error)) return true;
    std::fprintf(stderr, "organizer-sim: %s: %s\n", path.c_str(), error.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace sim;
    Options options;
    bool help = false;
    // Exit status 2 marks a command-line error, 1 a failure after parsing, and 0 a finished run,
    // help or version.
    if (!ParseOptions(argc, argv, options, help)) return 2;
    if (help) {
        PrintUsage();
        return 0;
    }
    if (options.showVersion) {
        std::printf("organizer-sim %s\n", SUITE_VERSION);
        return 0;
    }
    SessionRecording recording;
    // The recording is read and checked before the pseudo-terminal exists, so a bad file ends the
    // run without any path being printed.
    if (!options.replayFile.empty() && !ReadRecording(options.replayFile, recording)) return 1;
    try {
        // JEX personalities start the line at 9600 and the RV one at 19200.
        unsigned rate = IsJex(options.personality) ? 9600 : 19200;
        PtyLine line(rate);
        Journal journal(options.recordFile);
        journal.SetHeader("personality",
                          JsonString(options.replayFile.empty() ? PersonalityName(options.personality) : "replay"));
        if (options.replayFile.empty() && IsJex(options.personality))
            journal.SetHeader("path", JsonString(options.path == JexPath::Docking ? "docking" : "infrared"));
        journal.SetHeader("device", JsonString(line.SlavePath()));
        // The line calls this hook, so the record file is rewritten whenever the hook runs and
        // something changed.
        line.SetIdleHook([&journal] { journal.Flush(); });

        std::unique_ptr<Replay> replay;
        std::unique_ptr<OrganizerBase> organizer;
        if (!options.replayFile.empty()) {
            // The recording holds every byte the organizer sent, the cable's echo included.
            replay = std::make_unique<Replay>(line, journal, std::move(recording));
        } else {
            line.SetPacing(options.pace, options.paceRate, IsJex(options.personality) ? 1 : 0);
            line.SetInputPacing(IsJex(options.personality));
            // The planned faults go into the header as objects with "kind" and "at", in
            // command-line order.
            std::vector<std::string> planned;
            for (const Fault& fault : options.faultList)
                planned.push_back(JsonObject().Str("kind", FaultName(fault.kind)).Num("at", fault.at).Done());
            journal.SetHeader("faults_planned", JsonArray(planned));
            if (IsJex(options.personality))
                organizer = std::make_unique<JexOrganizer>(line, journal, options);
            else
                organizer = std::make_unique<RvOrganizer>(line, journal, options);
        }
        // The first write puts the header into the record before the path is published.
        journal.Flush();

        // The printed line tells a waiting starter that everything, the link file too, is ready.
        if (!options.linkFile.empty() && !WriteLinkFile(options.linkFile, line.SlavePath())) {
            std::perror("organizer-sim: link file");
            return 1;
        }
        std::printf("%s\n", line.SlavePath().c_str());
        std::fflush(stdout);
        // Stopped and HungUp end the session normally and still lead to the final write and exit
        // status 0.
        try {
            if (replay)
                replay->Run();
            else
                organizer->Run();
        } catch (const Stopped&) {
        } catch (const HungUp&) {}
        // Touch forces the last write even when nothing was marked, since live sections can change
        // without setting the dirty flag.
        journal.Touch();
        journal.Flush();
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "organizer-sim: %s\n", error.what());
        return 1;
    }
}
