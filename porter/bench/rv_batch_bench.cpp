// rv_batch_bench [CONTACTS] [BATCHSIZE] [short]: loads CONTACTS (default 500) contacts through
// "porter --load" into the simulated RV organizer pacing its line at 19200 baud, once with one
// put command per record and once with the batch put, and compares time, wire bytes and what
// the organizer stored. "short" loads contacts of a name and one phone instead of full ones.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_line.hpp"
#include "platform/tempfiles.hpp"

namespace {

constexpr double kBatchShare = 0.80;  // the batch put's time at most this share of the single puts'
constexpr double kBoundShare = 1.05;  // each Load's time at most this share of its wire-time bound

// Every record the organizer holds: application, id and the hex of each field.
std::string Held(const simkit::Json& record) {
    std::string text;
    for (const simkit::Json& item : record["records"].Items()) {
        text += item["app"].AsString() + " " + std::to_string(item["id"].AsInt());
        for (const simkit::Json& field : item["fields"].Items()) text += " " + field["hex"].AsString();
        text += "\n";
    }
    return text;
}

size_t PutCommands(const simkit::Json& record) {
    size_t count = 0;
    for (const simkit::Json& command : record["commands"].Items()) count += command["code"].AsString() == "0x11";
    return count;
}

bench::LoadMeasure Run(platform::PrivateTempFolder& folder, const std::string& qdt, const std::string& name,
                       const std::string& settings) {
    const std::string config = folder.FilePath(name);
    std::filesystem::create_directories(config + "/porter");
    // The puts alone are measured: no snapshot before them.
    std::ofstream(config + "/porter/Porter.ini") << "[Load]\nSnapshot=0\n" << settings;
    return bench::MeasureLoad(qdt, config, folder.FilePath(name + "-messages"));
}

void Print(const char* name, const bench::LoadMeasure& m, int count) {
    const double bound = m.BoundSeconds();
    std::printf("%-7s %zu of %d stored, %zu put commands, exit status %d\n", name, m.record["records"].size(), count,
                PutCommands(m.record), m.status);
    std::printf("        bytes %ld from the PC, %ld from the organizer (echo included); both ways %.2f s at 1920 B/s\n",
                m.pcBytes, m.organizerBytes,
                static_cast<double>(m.pcBytes + m.organizerBytes) / bench::kLineBytesPerSecond);
    std::printf("        transfer %.2f s (%.1f ms a contact), bound %.2f s, ratio %.3f (at most %.2f)\n",
                m.transferSeconds, 1000.0 * m.transferSeconds / count, bound, m.transferSeconds / bound, kBoundShare);
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 500;
    const int batchSize = argc > 2 ? std::atoi(argv[2]) : 16;
    const bool shortContacts = argc > 3 && std::string(argv[3]) == "short";
    platform::PrivateTempFolder folder;
    const std::string qdt = folder.FilePath("contacts.qdt");
    std::ofstream(qdt, std::ios::binary) << bench::ContactsQdt(count, shortContacts);

    const bench::LoadMeasure single = Run(folder, qdt, "single", "");
    const bench::LoadMeasure batch =
        Run(folder, qdt, "batch", "[Link]\nBatchPut=1\nBatchSize=" + std::to_string(batchSize) + "\n");
    for (const bench::LoadMeasure* m : {&single, &batch}) {
        if (!m->problem.empty()) {
            std::fprintf(stderr, "rv_batch_bench: %s\n", m->problem.c_str());
            return 1;
        }
    }
    Print("single", single, count);
    Print("batch", batch, count);
    const double share = batch.transferSeconds / single.transferSeconds;
    const bool same = Held(single.record) == Held(batch.record);
    std::printf("batch / single  %.3f (at most %.2f); organizer bytes %.3f of the single puts'\n", share, kBatchShare,
                static_cast<double>(batch.organizerBytes) / static_cast<double>(single.organizerBytes));
    std::printf("stored records  %s\n", same ? "identical" : "DIFFERENT");
    const bool ok = single.status == 0 && batch.status == 0 &&
                    single.record["records"].size() == static_cast<size_t>(count) && same && share <= kBatchShare &&
                    single.transferSeconds <= kBoundShare * single.BoundSeconds() &&
                    batch.transferSeconds <= kBoundShare * batch.BoundSeconds();
    return ok ? 0 : 1;
}
