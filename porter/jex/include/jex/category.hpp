#pragma once
// The category step of a JEX load: find the QDT file's category in the organizer's category
// box, create it in a free slot, or let the user pick an existing one.
#include <string>

#include "jex/jex_port.hpp"
#include "dialogs/porter_ui.hpp"

namespace qdt {
class CQdtFile;
}

namespace jex {

struct CategoryRequest {
    bool gx = false;              // GX models: the result is an index for the box file
    std::string destinationText;  // shown in the chooser
    std::string categoryText;
};

// True to go on with the download. *index is the category's position (12 for the catch-all,
// -1 when none was resolved). For DM models a category the user picked is written into the
// data lines, which become the file's converted buffer.
bool ResolveCategory(CJexPort& port, qdt::CQdtFile& file, porter::CPorterUi& ui, const CategoryRequest& request,
                     int* index);

}  // namespace jex
