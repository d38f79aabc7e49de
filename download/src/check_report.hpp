#pragma once
// The dry run of download: what a conversion and the Load after it would change, for people
// or scripts, without a QDT file to keep and without the downloader.
#include <string>

#include "conversion_report.hpp"
#include "qdt/load_check.hpp"

namespace download {

// The findings of a conversion with its totals, and the memory a Load of the QDT file it
// wrote needs (none when qdtPath is empty or no QDT file: nothing would be loaded).
qdt::LoadCheck ConversionCheck(const ConversionReport& report, bool contacts, const std::string& qdtPath);

// The report on standard output: lines, or one JSON document.
void PrintCheck(const qdt::LoadCheck& check, const std::string& fileName, bool json);

}  // namespace download
