#pragma once
// The fuzz targets: each takes one input of outside bytes, runs a reader over it and aborts
// with a message when a property of the reader does not hold.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

using Target = void (*)(const std::uint8_t* data, std::size_t size);

struct NamedTarget {
    const char* name;  // also the name of its corpus folder
    Target run;
};

void QdtFile(const std::uint8_t* data, std::size_t size);
void QdtToRv(const std::uint8_t* data, std::size_t size);
void CsvRecord(const std::uint8_t* data, std::size_t size);
void Codec(const std::uint8_t* data, std::size_t size);
void VCard(const std::uint8_t* data, std::size_t size);
void VCalendar(const std::uint8_t* data, std::size_t size);
void BoxSection(const std::uint8_t* data, std::size_t size);
void RvPacket(const std::uint8_t* data, std::size_t size);
void JexBlock(const std::uint8_t* data, std::size_t size);
void JexInfrared(const std::uint8_t* data, std::size_t size);
void CategoryBox(const std::uint8_t* data, std::size_t size);
void CategoryColumn(const std::uint8_t* data, std::size_t size);

// Every target, for the corpus replay.
const std::vector<NamedTarget>& AllTargets();

// Reports a broken property and aborts, so that the fuzzer keeps the input.
[[noreturn]] void Fail(std::string_view what);
inline void Check(bool holds, std::string_view what) {
    if (!holds) Fail(what);
}

// A private folder for the files a reader needs, made once per process and removed at exit.
const std::string& ScratchFolder();
// Writes bytes to name inside the scratch folder and returns the path.
std::string WriteScratch(std::string_view name, const std::uint8_t* data, std::size_t size);

}  // namespace fuzz
