// The program-file transfer of a program download: "WBAS SEND" with the file count, then each
// file as a file message (name, second line, body length and checksum, header) and its body
// in chunks, each answered by the organizer.
#include <fstream>
#include <iterator>

#include "jex/jex_session.hpp"
#include "qdt/qdt_file.hpp"

namespace jex {
namespace {

// Largest reply accepted from the organizer for a file message or a chunk.
constexpr size_t kReplyCapacity = 128;

std::string AfterLastSeparator(const std::string& path) {
    // Both separators count, so "dir\sub/x.dat" gives "x.dat"; a path with none is returned whole.
    size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
    // Binary mode keeps the bytes untranslated; an empty file reads as empty and succeeds, only an
    // open or read error fails.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

bool JexSession::FileReply(std::string& reply) {
    return ReceiveReply(reply, kReplyCapacity, kJexTimings.programFileMs, false, true);
}

JexSession::FileOutcome JexSession::SendOneFile(const std::string& name, const std::string& secondLine,
                                                std::string_view bytes, uint32_t alreadySent) {
    // bytes[0] is the length of a header that comes before the body: with bytes[0] = 3 the header
    // is bytes 1 to 3 and the body starts at index 4, so at least 4 bytes are needed. A shorter
    // input is refused before anything is sent.
    if (bytes.empty() || bytes.size() < static_cast<uint8_t>(bytes[0]) + size_t{1}) return FileOutcome::Refused;
    const std::string_view body = bytes.substr(static_cast<uint8_t>(bytes[0]) + size_t{1});
    std::string reply;
    if (!SendMessage(ProgramFileMessage(name, secondLine, bytes), kJexTimings.programFileMs, false) ||
        !FileReply(reply))
        return FileOutcome::Failed;
    // "SF" means the organizer already holds this file; any reply other than "OK" refuses it.
    if (reply.starts_with("SF")) return FileOutcome::SameFile;
    if (!reply.starts_with("OK")) return FileOutcome::Refused;
    // The body goes in pieces of at most kBlockSize bytes, each answered before the next; an empty
    // body sends the file message alone.
    for (size_t pos = 0; pos < body.size();) {
        const size_t size = std::min(kBlockSize, body.size() - pos);
        if (!SendMessage(ProgramFileChunk(body.substr(pos, size)), kJexTimings.programFileMs, false) ||
            !FileReply(reply))
            return FileOutcome::Failed;
        if (!reply.starts_with("OK")) return FileOutcome::Refused;
        pos += size;
        // Progress is the running total over all files, so the bar moves on from where the
        // previous file stopped.
        host_.ShowProgress(alreadySent + static_cast<uint32_t>(pos));
    }
    return FileOutcome::Sent;
}

int JexSession::SendProgramFiles(const qdt::CQdtFile& file, bool* sameFile) {
    *sameFile = false;
    // The program image is sent, and counted, only for BIN_PROG_1 content.
    const bool withImage = file.Content() == "BIN_PROG_1";
    const int count =
        (withImage ? 1 : 0) + static_cast<int>(file.DataFilePaths().size()) + (file.FurtherFilePath().empty() ? 0 : 1);
    // The organizer is told the file count before any file goes out, so the count must match the
    // files attempted below.
    if (!BasicSend(count)) return -1;

    ClearError();
    host_.ShowStatus(SessionStep::Download, true, static_cast<uint32_t>(file.DataSize()));
    uint32_t sent = 0;
    // A failed exchange ends the transfer with -1 and is told to the host at once; a
    // file the organizer refuses, or one that cannot be read, gives 0.
    auto sendFile = [&](const std::string& name, const std::string& secondLine, std::string_view bytes) -> int {
        ClearError();
        switch (SendOneFile(name, secondLine, bytes, sent)) {
            case FileOutcome::Sent:
                // The count grows by the whole input, header included, while progress inside
                // SendOneFile counts body bytes only.
                sent += static_cast<uint32_t>(bytes.size());
                return 1;
            case FileOutcome::Refused:
                return 0;
            case FileOutcome::SameFile:
                *sameFile = true;
                // The transfer resets the organizer itself here and returns 0 with sameFile set,
                // which tells the caller not to reset again.
                Reset();
                host_.Ended(CommandEnd::OrganizerHasFile);
                return 0;
            case FileOutcome::Failed:
                break;
        }
        host_.Ended(CommandEnd::Failed);
        return -1;
    };

    int result = 1;
    if (withImage) result = sendFile("PFILE:" + file.ProgramFileName(), file.Title(), file.ProgramImage());
    // The loop stops at the first result other than 1; an unreadable data file gives 0 with no
    // message, and with no files at all the result stays 1.
    for (size_t i = 0; result == 1 && i < file.DataFilePaths().size(); ++i) {
        std::string bytes;
        const std::string& path = file.DataFilePaths()[i];
        result = ReadWholeFile(path, bytes) ? sendFile("DFILE:" + AfterLastSeparator(path), "", bytes) : 0;
    }
    if (result == 1 && !file.FurtherFilePath().empty()) {
        std::string bytes;
        // The file is read from FurtherFilePath, but its name on the organizer comes from
        // FurtherFileName.
        result = ReadWholeFile(file.FurtherFilePath(), bytes)
                     ? sendFile("NFILE:" + AfterLastSeparator(file.FurtherFileName()), "", bytes)
                     : 0;
    }
    return result;
}

}  // namespace jex
