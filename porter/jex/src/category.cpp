// The category step: the application's box read from the organizer, the QDT category looked
// up, created in a free slot, or chosen by the user; for DM models the choice is written into
// the data lines.
#include "jex/category.hpp"

#include "jex/category_box.hpp"
#include "dialogs/category_dlg.hpp"
#include "qdt/qdt_file.hpp"

namespace jex {

bool ResolveCategory(CJexPort& port, qdt::CQdtFile& file, porter::CPorterUi& ui, const CategoryRequest& request,
                     int* index) {
    std::optional<ApplicationLine> application = FindApplicationLine(file.DataBuffer());
    char letter = 0;
    std::optional<std::string> boxName;
    if (application) {
        // The flag field of the application line goes out blank.
        std::span<char> data = file.MutableDataBuffer();
        if (application->length > 9) data[application->offset + 9] = ' ';
        letter = application->letter;
        boxName = CategoryBoxName(letter);
    }
    if (letter == 'V') return true;
    if (request.gx && letter != 'A' && letter != 'U') return true;
    if (!boxName || boxName->empty()) return false;

    std::string box;
    if (!port.ReceiveCategoryBox(*boxName, request.gx, box)) return false;
    const std::optional<CategoryBox> parsed = ParseCategoryBox(box);
    if (!parsed) return false;

    const std::string& category = file.Category();
    if (category == kMiscName || category == kOthersName) {
        *index = kCatchAllIndex;
        return true;
    }
    if (int found = parsed->Find(category); found >= 0) {
        *index = found;
        return true;
    }
    if (int free = parsed->FirstFree(); free >= 0) {
        std::optional<std::string> grown = BoxWithCategory(box, *parsed, free, category);
        if (!grown || !port.SendCategoryBox(*grown)) return false;
        *index = free;
        return true;
    }

    porter::CCategoryDlg chooser(ui);
    chooser.destination = request.destinationText;
    chooser.category = request.categoryText;
    for (const CategoryEntry& entry : parsed->entries)
        chooser.names.push_back(entry.name == kOthersName ? std::string(kMiscName) : entry.name);
    chooser.selected = kCatchAllIndex;
    porter::CProgressDlg* progress = port.Progress();
    if (!chooser.DoModal(progress ? progress->Id() : ui.MainWindow())) return false;
    // OK without a chosen entry names no category: it ends the step like Cancel.
    if (chooser.selected < 0 || static_cast<size_t>(chooser.selected) >= parsed->entries.size()) return false;
    *index = chooser.selected;
    if (request.gx) return true;

    std::string name = parsed->entries[static_cast<size_t>(chooser.selected)].name;
    if (name == kMiscName) name = kOthersName;
    std::optional<std::string> rewritten =
        RewriteCategoryColumn(file.CopyDataSection(), CategoryColumnValue(name, letter));
    return rewritten && file.SetConvertedText(*rewritten);
}

}  // namespace jex
