#pragma once
// Which JEX model answers: the class decided from its system-information text.
#include <string_view>

namespace jex {

enum class ModelClass { Dm, Gx, GxWithPrograms, NotCompatible, NeedsUpdate };

// Class 0 (DM), 1 (GX) or 2 (GX with programs) as a number; -1 for the two refusals.
int ClassNumber(ModelClass model);

ModelClass ClassifyModel(std::string_view systemInformation);

}  // namespace jex
