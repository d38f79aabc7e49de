#pragma once
// Turns a QDT data section into the records of an RV organizer.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ksc.h"

namespace qdt {

// Reads the data section of a QDT file for an RV organizer (checks its header lines, keeps the
// item line and the data lines that fit it) and turns its data lines, one at a time, into the
// link records that KSCPutRecordData takes.
class CQdtToRv {
public:
    CQdtToRv() = default;
    virtual ~CQdtToRv() = default;
    CQdtToRv(const CQdtToRv&) = delete;
    CQdtToRv& operator=(const CQdtToRv&) = delete;

    // typeCode is the data type of the container (0 schedule, 1 contacts, 2 memo, 3
    // anniversaries); section is its data section, read up to its first NUL byte.
    // True when the section is usable and holds at least one data line.
    virtual bool Open(int typeCode, std::string_view section);
    // The record of the first data line; null when it carries an invalid date (ErrorCode()
    // then says -100) or the record blocks cannot be had.
    virtual KSCDBREC* GetFirstRecord();
    // The record of the next data line; null past the last line or on an invalid date.
    // A record stays valid until the next call: every conversion reuses the same blocks.
    virtual KSCDBREC* GetNextRecord();

    const std::string& VersionLine() const { return versionLine_; }
    const std::vector<std::string>& ApplicationFields() const { return applicationFields_; }
    const std::vector<std::string>& ItemFields() const { return itemFields_; }
    const std::vector<std::string>& TitleFields() const { return titleFields_; }
    std::size_t DataLineCount() const { return dataLines_.size(); }
    // Raw text of accepted data line i (0-based), without its line end.
    std::string_view DataLine(std::size_t i) const;
    // The fields of accepted data line i, split exactly as Open split it to accept it.
    int DataLineFields(std::size_t i, std::vector<std::string_view>& fields) const;

    // -1 until Open selects the application; contacts may be redirected to 0x201 or 0x202.
    std::int16_t TargetApplicationCode() const { return targetApplicationCode_; }
    void SetTargetApplicationCode(std::int16_t code) { targetApplicationCode_ = code; }

    // 0, or kInvalidDate once a data line with an invalid date was met; never reset.
    static constexpr std::int32_t kInvalidDate = -100;
    std::int32_t ErrorCode() const { return errorCode_; }

    // What the last record left out of its text: the bytes that did not fit within
    // kTextLimit, and the record field where the cut began (0 when nothing was cut). A dry
    // run reports them; a Load does not look.
    std::size_t DroppedTextBytes() const { return droppedText_; }
    std::size_t FirstCutField() const { return firstCutField_; }
    // The accepted data line (0-based) that the last record came from.
    std::size_t CurrentLine() const { return currentLine_; }

    // Room for the fields of one record, and for the text all its text fields share.
    static constexpr std::size_t kFieldRoom = 5;
    static constexpr std::size_t kDataRoom = 2076;
    static constexpr std::size_t kTextLimit = 2048;

protected:
    bool SelectApplication(int typeCode);

    // The record blocks, once per converter; false when they cannot be had.
    bool AllocateRecord();
    // The header for fieldCount fields, each empty.
    void ResetRecord(std::uint32_t fieldCount);
    // Starts a record of fieldCount fields; the Add calls then fill them in order.
    void BeginRecord(std::uint32_t fieldCount);
    // A field of raw bytes (attribute, date), outside the text limit.
    void AddByteField(const std::uint8_t* bytes, std::size_t count);
    // A text field; its bytes count against the record's text limit. False when the text was
    // cut there (what did not fit is dropped).
    bool AddTextField(std::string_view text);
    // Stores one byte at the write position; with counting on, refuses once the record's
    // text has reached the limit.
    bool PutChar(std::uint8_t byte, bool countsAsText);
    // Converts the current data line into the record blocks.
    bool ConvertCurrent();
    bool ConvertContact();
    bool ConvertSchedule();
    bool ConvertAnniversary();
    bool ConvertMemo();
    // The schedule and anniversary layout: attribute byte, date bytes, MEM1.
    void PutDatedRecord(std::uint8_t attribute, const std::uint8_t* date, std::size_t dateBytes);

    // The cleaned value of a tag of the current line (empty when the item line lacks it).
    std::string Value(std::string_view tag) const;
    const std::string& RawValue(std::string_view tag) const;
    // Closes the field begun at start at the write position: its entry, then its NUL.
    void EndField(std::uint8_t* start);

    std::string versionLine_;
    std::vector<std::string> applicationFields_;
    std::vector<std::string> itemFields_;
    std::vector<std::string> titleFields_;
    // Accepted data lines, stored back to back in one text with the span of each.
    std::string dataText_;
    std::vector<std::pair<std::size_t, std::size_t>> dataLines_;
    std::int16_t targetApplicationCode_ = -1;

    // The record conversion.
    std::size_t currentLine_ = 0;
    std::map<std::string, std::string, std::less<>> tagMap_;
    std::vector<std::string_view> lineFields_;  // scratch for the split of the current line
    std::int32_t errorCode_ = 0;
    std::unique_ptr<KSCDBREC> recordHeader_;
    std::unique_ptr<KSCFIELD[]> recordFields_;
    std::unique_ptr<std::uint8_t[]> recordData_;
    // The record being built: write position, text bytes so far, next field.
    std::uint8_t* at_ = nullptr;
    std::size_t textCount_ = 0;
    std::size_t nextField_ = 0;
    std::size_t droppedText_ = 0;
    std::size_t firstCutField_ = 0;
};

}  // namespace qdt
