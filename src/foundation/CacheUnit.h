#pragma once
// Growing byte and text buffers: appended to in pieces, reallocated only in steps.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <initializer_list>

namespace clavora {

constexpr uint16_t kCodePageDefault = 0; // the system default: Windows-1252
constexpr uint16_t kCodePageAnsi = 1252;
constexpr uint16_t kCodePageUtf8 = 65001;
constexpr uint16_t kCodePageRaw = 65535; // bytes without a code page

// A byte buffer. Its allocated length is used + free; every append that does not fit
// lengthens it by the growth step plus the bytes needed. A failed allocation never raises:
// the call returns false, the content stays, and the program's out-of-memory flag is set.
class TGrowingMem {
public:
    static constexpr int64_t kDefaultGrowthStep = 1000;

    // A step of 0 or less means 1,000.
    explicit TGrowingMem(int64_t growthStep = 0);
    virtual ~TGrowingMem() = default;

    bool appendBytes(const void* data, int64_t count);
    bool appendRaw(QByteArrayView s);
    bool appendByte(uint8_t b);
    // Two or three pieces after one growth check for their total.
    bool appendTwo(QByteArrayView a, QByteArrayView b);
    bool appendThree(QByteArrayView a, QByteArrayView b, QByteArrayView c);

    // Makes the buffer at least n bytes long.
    bool reserve(int64_t n);
    // Lengthens the buffer by n bytes (nothing for n <= 0).
    bool grow(int64_t n);
    // Replaces the content; a buffer that is too small is reallocated with length + step.
    bool assignRaw(QByteArrayView s);
    // Used 0, the allocation kept for the next use.
    void clearKeepBuffer();
    // Releases the allocation.
    void freeBuffer();

    // First byte (an empty string's storage when there is no buffer).
    const char* dataPtr() const { return m_data.constData(); }
    // The n-th byte, 1-based, for 1 <= n <= allocated length; nullptr otherwise.
    const char* bytePtr(int64_t n) const;
    // The collected bytes.
    QByteArrayView usedBytes() const { return QByteArrayView(m_data.constData(), m_used); }

    uint16_t codePage() const { return m_codePage; }
    int64_t usedLength() const { return m_used; }
    int64_t freeSpace() const { return m_free; }
    int64_t growthStep() const { return m_step; }
    int64_t allocatedLength() const { return m_data.size(); }

protected:
    // Room for count more bytes, growing by step + growBy when they do not fit.
    bool ensureFree(int64_t count, int64_t growBy);
    void putBytes(const char* data, int64_t count);
    // Appends the pieces after one growth check (growing by step + growBy, or step + their
    // total when growBy is negative).
    bool appendPieces(std::initializer_list<QByteArrayView> pieces, int64_t growBy = -1);

    QByteArray m_data; // its size is the allocated length
    uint16_t m_codePage = kCodePageRaw;
    int64_t m_used = 0;
    int64_t m_free = 0;
    int64_t m_step = kDefaultGrowthStep;
};

// A growing buffer of text in one code page (0 at creation means the system default).
class TGrowingString : public TGrowingMem {
public:
    explicit TGrowingString(int64_t growthStep = 0, uint16_t codePage = kCodePageDefault);

    // Appends s, whose own code page is sourceCodePage (0 = the system default); converted
    // through Unicode when the buffer has a real code page that differs and s is not raw
    // (bytes of a code page that cannot be converted are copied as they are).
    bool append(QByteArrayView s, uint16_t sourceCodePage = kCodePageDefault);
    // Appends text converted into the buffer's code page (raw counts as UTF-8).
    bool appendWide(const QString& text);
    // Appends count bytes of s from the 1-based position with append.
    bool appendPart(QByteArrayView s, int64_t position, int64_t count,
                    uint16_t sourceCodePage = kCodePageDefault);
    // The collected bytes (in codePage()); cuts the buffer to them and leaves free at 0.
    QByteArray getText();
};

} // namespace clavora
