// Reading a stored record back and saying where it differs from the record sent.
#include "rv/read_back.hpp"

#include <memory>

namespace rv {

bool ReadBackDifferences(KSCHANDLE connection, uint16_t application, const KSCDBREC& sent,
                         std::vector<FieldDifference>& differences) {
    // The reply's field bytes live in this heap, and unique_ptr destroys it on every return, so
    // the compare has to run before this function returns.
    std::unique_ptr<KSCHEAP, void (*)(KSCHEAP*)> heap(KSCHeapCreate(), KSCHeapDestroy);
    if (!heap) return false;
    KSCDBREC stored{};
    stored.dwSize = KSC_DBREC_SIZE;
    // Only the size and the id are set; the read asks for whatever the organizer holds under the
    // id the put wrote into sent.
    stored.wRecordId = sent.wRecordId;
    if (KSCGetRecordData(connection, application, &stored, heap.get()) == 0) return false;
    differences = CompareRecords(application, sent, stored);
    return true;
}

// An empty label drops the quoted part, so number 4 with no label and a whole-record difference
// gives "record 4: not on the organizer".
std::string DifferenceLine(size_t number, const std::string& label, const FieldDifference& difference) {
    std::string line = "record " + std::to_string(number);
    if (!label.empty()) line += " \"" + label + "\"";
    if (difference.field == FieldDifference::kWholeRecord) return line + ": not on the organizer";
    return line + ": " + difference.name;
}

}  // namespace rv
