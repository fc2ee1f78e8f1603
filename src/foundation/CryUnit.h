#pragma once
// The log cipher: a keyed Latin square of 256 x 256 bytes applied in one forward
// and one backward chained pass, so every output byte depends on every input
// byte. n bytes in, n bytes out; no random element.
#include <QByteArray>
#include <cstdint>
#include <memory>

namespace clavora {

// The seeds and fixed numbers of the cipher. They are obfuscation, not secrecy:
// settings with these built-in defaults, the same on every workstation that reads
// the same log files (the settings store reads them from the data folder's ini
// and calls setCryParams).
struct TCryParams {
    uint32_t logSeed1 = 0x6D2B79F5; // the two seeds of the log cipher
    uint32_t logSeed2 = 0x1B873593;
    uint32_t defaultSeed = 0x2545F491; // replaces a first seed of 0
    uint8_t secondSeedShift = 7;       // a missing second seed is the first shifted right
    uint8_t keyLengthAddend = 48;      // key length = byte of seed 1 + this + byte of seed 2
    uint8_t counterStart = 0x3B;       // counter of the base column
    uint8_t columnOffset = 0x11;       // offset of the column choice
    uint8_t chainMask = 0x96;          // key sum xor this starts the backward pass

    bool operator==(const TCryParams&) const = default;
};

const TCryParams& cryParams();
// Takes the values and keys the global log cipher with them again.
void setCryParams(const TCryParams& params);
void resetCryParams(); // back to the built-in defaults

class TCrypt {
public:
    explicit TCrypt(const TCryParams& params = cryParams());
    virtual ~TCrypt();
    TCrypt(const TCrypt&) = delete;
    TCrypt& operator=(const TCrypt&) = delete;

    // Sets up key, key sum and both tables; material shorter than 16 bytes is
    // stretched to 16 first. Always true.
    bool setKey(const uint8_t* key, qsizetype count);
    bool setKey(const QByteArray& key);

    // The chained passes in place; nothing for a count below 1 or without a key.
    void encipherBytes(uint8_t* bytes, qsizetype count) const;
    void decipherBytes(uint8_t* bytes, qsizetype count) const;

    bool keyed() const { return m_keyed; }
    uint8_t keySum() const { return m_keySum; }
    const QByteArray& keyBytes() const { return m_key; }
    const TCryParams& params() const { return m_params; }
    // E[row][column] and D[row][column]; 0 without a key.
    uint8_t encipherCell(int row, int column) const;
    uint8_t decipherCell(int row, int column) const;

protected:
    // New fixed numbers; the key is dropped.
    void setCryptParams(const TCryParams& params);

private:
    struct Tables {
        uint8_t E[256][256]; // row: byte to encipher, column: chaining byte
        uint8_t D[256][256]; // D[E[r][c]][c] == r
    };
    TCryParams m_params;
    QByteArray m_key;
    uint8_t m_keySum = 0;
    std::unique_ptr<Tables> m_tables;
    bool m_keyed = false;
};

class TCustomerCry : public TCrypt {
public:
    explicit TCustomerCry(const TCryParams& params = cryParams());

    // Derives the key from two seeds and sets up the tables; does nothing when
    // ready with the same seeds. Returns the ready flag.
    bool setKeyFromSeeds(uint32_t seed1, uint32_t seed2);
    // In place; false when not ready; an empty text stays empty (true).
    bool encipherString(QByteArray& text) const;
    bool decipherString(QByteArray& text) const;

    // New fixed numbers: the cipher is not ready until keyed again.
    void setParams(const TCryParams& params);
    bool ready() const { return m_ready; }
    uint32_t lastSeed1() const { return m_seed1; }
    uint32_t lastSeed2() const { return m_seed2; }

private:
    bool m_ready = false;
    uint32_t m_seed1 = 0;
    uint32_t m_seed2 = 0;
};

// The global log cipher, keyed from the log seeds of cryParams() on first use.
TCustomerCry& logCipher();

// An enciphered log line: "z=" + upper-case hex of the enciphered (text + check value).
// False with '' when the cipher is not ready.
bool encipherLine(const TCustomerCry& cry, const QByteArray& plain, QByteArray& line);
// The plain text of an enciphered log line ("z=" + hex, optionally followed by ","
// and ignored text). False with '' when the line is not of that form, the cipher is
// not ready or the check value does not match after deciphering.
bool decipherLine(const TCustomerCry& cry, const QByteArray& line, QByteArray& plain);

} // namespace clavora
