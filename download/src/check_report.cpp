// The dry run's report: a conversion's findings as the entries of a Load check.
#include "check_report.hpp"

#include <cstdio>

#include "qdt/qdt_file.hpp"

namespace download {

namespace {

// Totals that are not findings of their own: characters written as '?' are counted per
// character, not per object.
constexpr const char* kReplacedTotal = "characters as ?";

}  // namespace

qdt::LoadCheck ConversionCheck(const ConversionReport& report, bool contacts, const std::string& qdtPath) {
    qdt::LoadCheck check;
    check.entries.reserve(report.findings.size());
    for (const Finding& finding : report.findings) {
        check.entries.push_back(
            {finding.line, finding.object, FindingKindName(finding.kind), finding.field, finding.detail});
    }
    check.totals.emplace_back(contacts ? "contacts converted" : "events converted", report.converted);
    qdt::AddKindTotals(check);
    if (report.replaced > 0) check.totals.emplace_back(kReplacedTotal, report.replaced);
    if (!qdtPath.empty()) {
        qdt::CQdtFile file(qdtPath);
        if (file.Read()) {
            check.memoryBytes = file.DataSize();
            check.memoryText = qdt::RequiredMemoryText(file.DataSize());
        }
    }
    return check;
}

bool QdtFileCheck(const std::string& path, qdt::LoadCheck& check) {
    qdt::CQdtFile file(path);
    if (!file.Read()) return false;
    check = qdt::CheckLoad(file);
    return true;
}

void PrintCheck(const qdt::LoadCheck& check, const std::string& fileName, bool json) {
    const std::string text = json ? qdt::LoadCheckJson(check, fileName) : qdt::LoadCheckText(check, fileName);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

int CheckStatus(const qdt::LoadCheck& check) {
    if (!check.entries.empty()) return 1;
    for (const auto& [name, count] : check.totals) {
        if (name == kReplacedTotal && count > 0) return 1;
    }
    return 0;
}

}  // namespace download
