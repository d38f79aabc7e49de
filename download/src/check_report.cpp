// The dry run's report: a conversion's findings as the entries of a Load check.
#include "check_report.hpp"

#include <cstdio>

#include "qdt/qdt_file.hpp"

namespace download {

qdt::LoadCheck ConversionCheck(const ConversionReport& report, bool contacts, const std::string& qdtPath) {
    qdt::LoadCheck check;
    check.entries.reserve(report.findings.size());
    for (const Finding& finding : report.findings) {
        check.entries.push_back(
            {finding.line, finding.object, FindingKindName(finding.kind), finding.field, finding.detail});
    }
    check.totals.emplace_back(contacts ? "contacts converted" : "events converted", report.converted);
    qdt::AddKindTotals(check);
    // Characters written as '?' are counted per character, beside their values' findings.
    if (report.replaced > 0) check.totals.emplace_back("characters as ?", report.replaced);
    check.unlistedChanges = report.replaced;
    if (!qdtPath.empty()) {
        qdt::CQdtFile file(qdtPath);
        if (file.Read()) {
            check.memoryBytes = file.DataSize();
            check.memoryText = qdt::RequiredMemoryText(file.DataSize());
        }
    }
    return check;
}

void PrintCheck(const qdt::LoadCheck& check, const std::string& fileName, bool json) {
    const std::string text = qdt::LoadCheckReport(check, fileName, json);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}  // namespace download
