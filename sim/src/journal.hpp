#pragma once
// The JSON record of what the organizer received and did, for tests to read.
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace sim {

// The machine-readable record of what the organizer received and did. Entries are kept as
// rendered JSON values; the whole record is rewritten (write to a temporary name, then
// rename) whenever Flush() is called and something changed since the last write.
class Journal {
public:
    explicit Journal(std::string path);

    void SetHeader(const std::string& key, const std::string& json);
    // Appends a rendered JSON value to the named list ("commands", "violations", ...).
    void Add(const std::string& list, std::string json);
    void Violation(const std::string& kind, const std::string& detail);
    // A section produced from live state (the record store, the line rate) at each write.
    void SetLive(const std::string& key, std::function<std::string()> render);

    size_t Count(const std::string& list) const;
    bool Dirty() const { return dirty_; }
    void Touch() { dirty_ = true; }
    // Writes the record when it changed; safe to call often.
    void Flush();

private:
    std::string Render() const;

    std::string path_;
    bool dirty_ = true;
    std::vector<std::pair<std::string, std::string>> header_;
    std::map<std::string, std::vector<std::string>> lists_;
    std::vector<std::pair<std::string, std::function<std::string()>>> live_;
};

}  // namespace sim
