#pragma once
// The item encoders of a box file record: each turns one value into the bytes of one item.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace repacker {

// Kinds of item, told by their data id in the item table.
enum : int { kDataIdText = 1, kDataIdDateTime = 4, kDataIdByte = 6 };

int DataIdOfTag(std::string_view tag);

class GX6DataB {
public:
    // Writing an item that needs a value and never got one.
    struct DataNotSet : std::logic_error {
        DataNotSet() : std::logic_error("box item written before it was set") {}
    };

    virtual ~GX6DataB() = default;
    // 0 means "not set".
    int16_t Size() const { return size_; }
    // Appends the item's bytes to the record being built.
    virtual void Write(std::string& out) const = 0;

protected:
    int16_t size_ = 0;
};

// Data id 1: text, with 0x1F (a line break inside a value) written as CR.
class GX6D1 : public GX6DataB {
public:
    void Set(std::string_view value);
    void Write(std::string& out) const override;
    // Bytes the text really has; Size() keeps only the low 16 bits of it.
    std::size_t Length() const { return text_.size(); }

private:
    std::string text_;
};

// Data id 4: year (big-endian), month, day, hour, minute and two trailing bytes. Unset it is
// eight 0xFF bytes, and it is never "not set" in size.
class GX6D4 : public GX6DataB {
public:
    GX6D4();
    // A missing hour or minute is stored as 0xFF; a missing hour also makes the trailing
    // bytes 0xFF 0xFF (else 0x00 0x00). Month, day, hour and minute keep their low 8 bits.
    void Set(int year, int month, int day, std::optional<int> hour, std::optional<int> minute);
    void Write(std::string& out) const override;

private:
    unsigned char bytes_[8];
};

// Data id 6: one byte.
class GX6D6 : public GX6DataB {
public:
    void Set(unsigned char value);
    void Write(std::string& out) const override;

private:
    unsigned char value_ = 0;
};

}  // namespace repacker
