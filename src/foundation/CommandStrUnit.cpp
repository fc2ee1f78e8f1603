/*
 * Packs records into one byte string and reads them back, with the group and the high length bits
 * carried by extra headers in front of a record. Writing appends to a buffer made on first use;
 * reading walks the same buffer with its own position and its own group, independent of the group
 * last written. Records read out point straight into that buffer, so after one with data has been
 * handed out, appending is refused until reset or loadFrom. The list class drains a string through
 * the same reader, and the record helpers unpack the data of a single record.
 */
#include "foundation/CommandStrUnit.h"

#include "foundation/CacheUnit.h"
#include "foundation/StrToolsUnit.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace clavora {

namespace {

constexpr int kHeaderSize = 4;

// Relies on the three control bytes being adjacent; 255 lies outside the range and is an ordinary
// command.
bool isControl(uint8_t command) {
    return command >= kCmdLengthBits24 && command <= kCmdGroup;
}

// Writes a 4-byte record header at p; returns the position behind it.
char* putHeader(char* p, uint8_t command, uint8_t subValue, uint16_t length) {
    p[0] = static_cast<char>(command);
    p[1] = static_cast<char>(subValue);
    p[2] = static_cast<char>(length & 0xFF);
    p[3] = static_cast<char>(length >> 8);
    return p + kHeaderSize;
}

} // namespace

TCommandStr::TCommandStr() = default;
TCommandStr::~TCommandStr() = default;

TGrowingString& TCommandStr::buffer() {
    if (!m_buffer) m_buffer = std::make_unique<TGrowingString>(0, kCodePageRaw);
    return *m_buffer;
}

void TCommandStr::reset(uint8_t startGroup) {
    if (m_buffer) m_buffer->clearKeepBuffer();
    m_readPos = 0;
    m_readGroup = 0;
    m_writeGroup = 0;
    // Has to be cleared before setGroup, which would otherwise refuse to write the start group.
    m_dataHandedOut = false;
    if (startGroup != 0) setGroup(startGroup);
}

void TCommandStr::loadFrom(const QByteArray& bytes) {
    reset();
    if (!bytes.isEmpty()) buffer().assignRaw(bytes);
}

bool TCommandStr::addCommand(uint8_t group, uint8_t command, uint8_t subValue, const QByteArray& data) {
    // Checked before the cast below, which would cut a larger size down to 32 bits.
    if (data.size() > std::numeric_limits<int32_t>::max()) return false;
    TCommandRec rec;
    rec.Group = group;
    rec.Command = command;
    rec.SubValue = subValue;
    rec.Data = data.isEmpty() ? nullptr : data.constData();
    rec.Length = static_cast<int32_t>(data.size());
    return appendRecord(rec);
}

bool TCommandStr::appendRecord(const TCommandRec& rec) {
    if (m_dataHandedOut || rec.Length < 0 || (rec.Length > 0 && !rec.Data) || isControl(rec.Command))
        return false;
    // Group and length records go in front of the record's own header; all of it is appended
    // at once so that a failed growth leaves the string as it was.
    char prefix[4 * kHeaderSize];
    // The worst case fills all four headers: group, 252, 253 and the record's own.
    char* p = prefix;
    if (rec.Group != 0 && rec.Group != m_writeGroup) p = putHeader(p, kCmdGroup, rec.Group, 0);
    const uint32_t length = static_cast<uint32_t>(rec.Length);
    // A length of 74,565 (0x12345) gives one 253 record with sub-value 1, then the header with
    // 0x2345. For 0x01000005 only a 252 record is written, because bits 16 to 23 are 0.
    if (length >= 0x10000) {
        const uint32_t high = length >> 16;
        if (high >> 8) p = putHeader(p, kCmdLengthBits24, static_cast<uint8_t>(high >> 8), 0);
        if (high & 0xFF) p = putHeader(p, kCmdLengthBits16, static_cast<uint8_t>(high & 0xFF), 0);
    }
    p = putHeader(p, rec.Command, rec.SubValue, static_cast<uint16_t>(length & 0xFFFF));
    if (!buffer().appendTwo(QByteArrayView(prefix, p - prefix), QByteArrayView(rec.Data, rec.Length)))
        return false;
    // Remembered only after the append succeeded; otherwise the next record of this group would go
    // out without its group record.
    if (rec.Group != 0) m_writeGroup = rec.Group;
    return true;
}

bool TCommandStr::setGroup(uint8_t group) {
    if (m_dataHandedOut) return false;
    char header[kHeaderSize];
    putHeader(header, kCmdGroup, group, 0);
    if (!buffer().appendRaw(QByteArrayView(header, kHeaderSize))) return false;
    m_writeGroup = group;
    return true;
}

int TCommandStr::readNext(TCommandRec& rec) {
    rec = TCommandRec{};
    if (!m_buffer) return crEndOfData;
    const char* base = m_buffer->dataPtr();
    const int64_t used = m_buffer->usedLength();
    uint64_t gathered = 0; // high length bits from 252 / 253 records
    for (;;) {
        const int64_t left = used - m_readPos;
        if (left < kHeaderSize) return crEndOfData;
        const auto* h = reinterpret_cast<const uint8_t*>(base + m_readPos);
        const uint8_t command = h[0];
        const uint8_t subValue = h[1];
        if (isControl(command)) {
            if (command == kCmdLengthBits24)
                gathered += uint64_t(subValue) << 24;
            else if (command == kCmdLengthBits16)
                gathered += uint64_t(subValue) << 16;
            else
                m_readGroup = subValue;
            // Control records are stepped over by their header alone; their length field is not
            // looked at.
            m_readPos += kHeaderSize;
            continue;
        }
        const uint64_t length = (uint32_t(h[2]) | uint32_t(h[3]) << 8) + gathered;
        // left is at least 4 here, so the subtraction cannot go negative before the unsigned
        // comparison. The second limit keeps the length within the signed 32-bit field.
        if (length > uint64_t(left - kHeaderSize) || length > uint64_t(std::numeric_limits<int32_t>::max()))
            return crEndOfData;
        rec.Command = command;
        rec.Group = m_readGroup;
        rec.SubValue = subValue;
        rec.Length = static_cast<int32_t>(length);
        if (length > 0) {
            rec.Data = base + m_readPos + kHeaderSize;
            // Set only for records with data, since an empty record leaves no pointer into the
            // buffer that a later append could invalidate.
            m_dataHandedOut = true;
        }
        m_readPos += kHeaderSize + static_cast<int64_t>(length);
        return crRecordRead;
    }
}

QByteArray TCommandStr::bytes() const {
    return m_buffer ? m_buffer->usedBytes().toByteArray() : QByteArray();
}

int64_t TCommandStr::size() const {
    return m_buffer ? m_buffer->usedLength() : 0;
}

// The objects keep pointers into commandStr, so the string must outlive their use and must not be
// reset or reloaded meanwhile.
bool TCommandList::parse(TCommandStr* commandStr) {
    if (!commandStr) return false;
    TCommandRec rec;
    while (commandStr->readNext(rec) == crRecordRead) add(new TCommandRecAsObject(rec));
    return true;
}

QByteArray commandRecDataToString(const TCommandRec& rec) {
    if (!rec.Data || rec.Length <= 0) return QByteArray();
    // This constructor copies the bytes, so the result stays valid after the command string is
    // gone.
    return QByteArray(rec.Data, rec.Length);
}

bool commandRecDataToStruct(const TCommandRec& rec, void* buffer, int32_t bufferSize, QByteArray& rest) {
    rest.clear();
    if (!buffer || bufferSize < 2 || !rec.Data || rec.Length < 2) return false;
    const auto* d = reinterpret_cast<const uint8_t*>(rec.Data);
    const int32_t structSize = int32_t(d[0]) | int32_t(d[1]) << 8;
    if (structSize < 2 || structSize > rec.Length) return false;
    // With 10 data bytes, a stated size of 8 and a buffer of 6, six bytes are copied and rest gets
    // the last two. The size counts its own two bytes, which are copied too.
    std::memcpy(buffer, rec.Data, static_cast<size_t>(std::min(structSize, bufferSize)));
    if (rec.Length > structSize) rest = QByteArray(rec.Data + structSize, rec.Length - structSize);
    return true;
}

void cutAtTab(QByteArray& head, QByteArray& text) {
    cutAtChar(head, text, '\t');
}

void cutAtTab(QString& head, QString& text) {
    cutAtCharW(head, text, QLatin1Char('\t'));
}

} // namespace clavora
