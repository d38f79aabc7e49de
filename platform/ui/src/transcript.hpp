#pragma once
// The transcript file (ORGANIZER_UI_TRANSCRIPT): whole lines appended, each with the program's
// name; several processes of one run may share the file.
#include <string>

namespace ui::detail {

class Transcript {
public:
    // An empty path: nothing is written.
    Transcript(const std::string& path, std::string program);
    ~Transcript();
    Transcript(const Transcript&) = delete;
    Transcript& operator=(const Transcript&) = delete;

    bool Open() const { return fd_ >= 0; }
    void Write(const std::string& line) const;

private:
    std::string program_;
    int fd_ = -1;
};

}  // namespace ui::detail
