// Texts of the link error codes, read from the table.
#include "linkerrors/table.hpp"

namespace linkerrors {

const char* Text(uint32_t code, Layer layer) {
    const LinkError* row = Find(layer, code);
    // The texts are string literals, so their views end in a terminator.
    return row != nullptr ? row->text.data() : "Unknown link error";
}

}  // namespace linkerrors
