#pragma once
// Text beyond the 8-bit code page: the wide-string list TWStringList, the text decoders
// (byte-order marks, declared character sets, UTF-8 guessing, numeric character references)
// and the per-run temporary folder in which the program writes scratch files.
//
// Numeric character references are a stored format: the item database file and the log
// files write every text as 8-bit ASCII through wideToAsciiCharRefs, optionally led by the
// marker byte 30.
#include "foundation/BasicsUnit.h"
#include "foundation/SLUnit.h"

#include <QByteArray>
#include <QString>
#include <bitset>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

namespace clavora {

class TObject;

// A list of wide texts with an object each (not owned). Compared by the locale-aware
// comparison, ignoring case unless caseSensitive is set. Indexes are 0-based; out-of-range
// indexes are ignored by the writers and give '' / nullptr in the reads.
// Objects, sorting, search and the update bracket come from detail::TStringListCore.
class TWStringList : public detail::TStringListCore<TWStringList, QString> {
public:
    TWStringList() = default;
    virtual ~TWStringList();
    TWStringList(const TWStringList&) = delete;
    TWStringList& operator=(const TWStringList&) = delete;

    // Reallocates to exactly n items; ignored below count.
    void setCapacity(int n);

    // Adds as addObject does; returns the index.
    int add(const QString& s) { return addObject(s, nullptr); }
    QString getW(int index) const;
    // The item as UTF-8.
    QByteArray get(int index) const;
    int indexOfW(const QString& s) const { return indexOfText(s); }

    int compareStrings(const QString& a, const QString& b) const;

    // 8-bit insert at 0..count, converted from its code page (0 = ANSI); unsorted lists only.
    void insert(int index, const TCodePageString& s);
    // Takes the line with its object out and puts it at newIndex (a sorted list puts it back
    // at its sorted place: it never loses the line).
    void move(int curIndex, int newIndex);

    void addStrings(const TWStringList& source);
    // Lines of an 8-bit list, decoded by their code pages, added through addObject.
    void addStrings(const TStringList& source);

    // Clears, then takes the lines of the bytes: by a UTF-8 or UTF-16LE mark (CR, LF, CR LF
    // and LF CR end a line), without mark as ANSI text (CR, LF, CR LF); other marks give
    // an empty list.
    void setText(const QByteArray& bytes);
    // The items joined, each followed by CR LF.
    QString textW() const;

private:
    void addUnits(const QChar* u, qsizetype n);
};

// ---------------------------------------------------------------------------------------------
// Numeric character references

using TAnsiCharSet = std::bitset<256>;
TAnsiCharSet makeCharSet(std::initializer_list<unsigned char> chars);

constexpr char kCharRefMarker = 30;

// Printable ASCII (32..127) stays unless in escapeSet, other characters below 128 stay when
// in keepSet, everything else becomes "&#<decimal UTF-16 unit>;". When anything was escaped
// the result begins with the marker byte 30 (with marker) and the function returns true.
bool wideToAsciiCharRefs(const QString& text, const TAnsiCharSet& escapeSet, const TAnsiCharSet& keepSet,
                         QByteArray& out, bool marker);
// Only '&' escaped, no keep set, no marker.
bool wideToAsciiCharRefsAmp(const QString& text, QByteArray& out);
// Decodes "&#n;" and "&#xh;" (values below 65,536) and drops a leading marker byte 30.
// False and an empty result when the text neither begins with the marker nor holds '&'.
bool asciiCharRefsToWide(const QByteArray& text, QString& out);
// The decoded text, or the text in its own code page when it holds no references.
QString asciiCharRefsToWideOrPlain(const TCodePageString& text);
// The same decoding on a wide text (in place); true when anything was decoded.
bool decodeCharRefsW(QString& text);

// ---------------------------------------------------------------------------------------------
// Decoding

// codePage 0: the text's own code page; 65001 UTF-8; else the code page's conversion.
void codePageToWide(QString& out, const TCodePageString& text, uint16_t codePage);
// A byte 10xxxxxx directly after a byte 11xxxxxx.
bool looksLikeUtf8(const QByteArray& bytes);
// The name after "charset=" or "encoding=" in the first 4,000 bytes (blanks ignored,
// upper-cased) when it begins with ISO-, WINDOWS- or UTF-; '' when there is none.
QByteArray findCharsetDeclaration(const QByteArray& bytes);
// ISO-8859-n 28590+n, UTF-7 65000, UTF-8 65001, UTF-16 1200, WINDOWS-n n, else 0.
int charsetNameToCodePage(const QByteArray& name);
// 65001 for a UTF-8 mark, 1200 for a UTF-16LE mark, else the declared code page, else
// 65001 when the bytes look like UTF-8, else 0.
int detectCodePage(const QByteArray& bytes);
// By mark, declared character set or UTF-8 guess; else in the text's own code page.
void decodeTextToWide(QString& out, const TCodePageString& text);

// ---------------------------------------------------------------------------------------------
// Per-run temporary folder
//
// This run's folder is base + "yyyy-mm-dd InstanceTemp {guid}/"; the marker file
// "FolderId.ini" in it stays open with a write lock for the whole run, so that other runs can
// tell it is in use. Folders of ended runs whose marker no run holds are removed when a run
// makes its own folder. The base is $XDG_RUNTIME_DIR (per user) when set, else the
// temporary folder, unless setInstanceTempBase named another.

// This run's folder with trailing '/'; made when create is set; '' when it cannot be made.
void getInstanceTempFolder(QString& folder, bool create);
QString getInstanceTempFolder(bool create = true);
// A name not in use in this run's folder; the extension when it begins with ".", else ".tmp".
void newInstanceTempFileName(QString& path, const QString& extension);
// A new subfolder (wished name cleaned, else "Temp", numbered when taken), with trailing '/'.
void newInstanceTempSubfolder(QString& folder, const QString& wishedName);
// Uses another base folder (created when missing); an empty name or a folder that cannot be
// created changes nothing.
void setInstanceTempBase(const QString& folder);
QString instanceTempBase();
// End of the run: closes the marker and deletes this run's folder; when that fails, a closed
// marker is written again so that the next run removes the folder.
void removeInstanceTempFolder();
// Forgets this run's folder without deleting it (the marker is closed, as after a crash),
// restores the default base and the name counter (tests).
void resetInstanceTemp();

} // namespace clavora
