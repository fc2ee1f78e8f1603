#pragma once
// Command strings: a compact byte container for a sequence of typed records (install orders,
// file collections of the program file's sections), also passed on the command line as Base64.
//
// Byte format, records back to back without header or terminator:
//   command byte, sub-value byte, data length (low 16 bits, little-endian), data bytes.
// Control records carry no data:
//   254: the sub-value is the group of all following records (a string starts in group 0);
//   252 / 253: bits 24..31 / 16..23 of the data length of the next ordinary record, written
//   (in this order) only when that byte is not 0, before a record of 65,536 bytes or more.
#include "foundation/ListUnit.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

namespace clavora {

class TGrowingString;

constexpr uint8_t kCmdLengthBits24 = 252;
constexpr uint8_t kCmdLengthBits16 = 253;
constexpr uint8_t kCmdGroup = 254;

// Results of TCommandStr::readNext.
enum TCommandReadResult : int {
    crEndOfData = 0,
    crRecordRead = 1,
    crNoCommandStr = 2, // kept for callers that pass an absent string
};

// One record. Data points into the command string it was read from (nullptr for no data).
struct TCommandRec {
    uint8_t Command = 0;
    uint8_t Group = 0;
    uint8_t SubValue = 0;
    const char* Data = nullptr;
    int32_t Length = 0; // 0 .. 2^31 - 1
};

class TCommandStr {
public:
    TCommandStr();
    ~TCommandStr();
    TCommandStr(const TCommandStr&) = delete;
    TCommandStr& operator=(const TCommandStr&) = delete;

    // Empties the buffer (memory kept), reading position 0, groups 0, the handed-out flag
    // cleared; a start group other than 0 is written as a group record.
    void reset(uint8_t startGroup = 0);
    // reset, then the bytes become the string.
    void loadFrom(const QByteArray& bytes);
    // Builds a record of the data's bytes and appends it (see appendRecord).
    bool addCommand(uint8_t group, uint8_t command, uint8_t subValue, const QByteArray& data);
    // False once data was handed out by readNext, for a negative length, for a length above 0
    // without data, for the command bytes 252..254 (they would read back as control records)
    // and when memory cannot be had (nothing is written then). A group other than 0 that
    // differs from the group last written is written as a group record first; group 0 keeps
    // the current group.
    bool appendRecord(const TCommandRec& rec);
    // Writes a group record and remembers the group; false once data was handed out.
    bool setGroup(uint8_t group);
    // crRecordRead with the next ordinary record, or crEndOfData at the end and at the first
    // record that does not fit into the bytes left (a cut-off tail is ignored). Handing out a
    // data pointer forbids further appends until reset.
    int readNext(TCommandRec& rec);

    // The bytes written or loaded.
    QByteArray bytes() const;
    int64_t size() const;
    int64_t readPosition() const { return m_readPos; }
    uint8_t readGroup() const { return m_readGroup; }
    uint8_t writeGroup() const { return m_writeGroup; }
    bool dataHandedOut() const { return m_dataHandedOut; }

private:
    TGrowingString& buffer();

    std::unique_ptr<TGrowingString> m_buffer; // made on first use
    int64_t m_readPos = 0;
    uint8_t m_readGroup = 0;
    uint8_t m_writeGroup = 0;
    bool m_dataHandedOut = false;
};

// One parsed record; its data lives in the command string it was read from.
class TCommandRecAsObject : public TObject {
public:
    explicit TCommandRecAsObject(const TCommandRec& rec) : Rec(rec) {}
    TCommandRec Rec;
};

// The records of a command string in string order.
class TCommandList : public TTypedObjectList<TCommandRecAsObject> {
public:
    // Reads every record from the string's reading position on; false for an absent string.
    bool parse(TCommandStr* commandStr);
};

// The record's data bytes (UTF-8 text by convention); '' without data.
QByteArray commandRecDataToString(const TCommandRec& rec);
// For data that begins with its own 16-bit size S (little-endian): copies the first
// min(S, bufferSize) bytes into buffer and gives the data behind the first S bytes as rest.
// False for no buffer, bufferSize < 2, data shorter than 2 bytes, S < 2 or S above the length.
bool commandRecDataToStruct(const TCommandRec& rec, void* buffer, int32_t bufferSize, QByteArray& rest);
// head := text before the first TAB, text := the rest behind it; without TAB head gets all.
void cutAtTab(QByteArray& head, QByteArray& text);
void cutAtTab(QString& head, QString& text);

} // namespace clavora
