// The box converter over a data section of a QDT file.
#include "qdt_read.hpp"
#include "recording_ui.hpp"
#include "targets.hpp"

namespace fuzz {

// The first byte chooses the category number, the rest is the data section.
void BoxSection(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return;
    const std::string input = WriteScratch("section.txt", data + 1, size - 1);
    const std::string output = ScratchFolder() + "/box.out";
    RecordingUi ui;
    bool completed = false;
    {
        repacker::QDTRead reader(input, output, data[0], ui);
        try {
            // Each step takes a line, so the steps are bounded by the bytes.
            for (std::size_t steps = 0; reader.Step() != 0; ++steps) Check(steps <= size + 2, "the conversion ends");
            completed = true;
        } catch (const repacker::QDTRead::Abort&) {}
    }
    Check(completed ? ui.Messages().empty() : ui.Messages().size() == 1,
          "a completed conversion says nothing, a failed one says why once");
}

}  // namespace fuzz
