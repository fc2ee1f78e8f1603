#pragma once
// The everyday string list and the routines that move whole text files into and out of a
// string list.
//
// Lines are 8-bit texts that carry their code page (TCodePageString); each line has an
// object reference (not owned). Files are written in Windows-1252 with CR LF after each line
// and no byte-order mark; a list holding characters that Windows-1252 lacks is written as
// UTF-8 with a byte-order mark instead, so that nothing is lost (the loader with detectBOM
// reads it back); so is a list whose first line begins, in Windows-1252, with the bytes of a
// byte-order mark (FF FE, FE FF, EF BB BF, 00 00 FE FF), which would else read back as one.
// On reading, a CR ends a line and one LF right after it is skipped; any
// other LF is an ordinary character of the line.
//
// Every failure and every successful save adds an entry to the global status list whose
// "where" text names the routine, e.g. "SLUnit.loadFileToStringlist()". Indexes are 0-based.
#include "foundation/BasicsUnit.h"
#include "foundation/ErrorUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/StringListCore.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace clavora {

class TObject;

// A string list that can keep its lines sorted: lines with an object each, sorted flag,
// duplicates rule, case rule (case-insensitive by default), capacity and update counter.
// Out-of-range indexes are ignored by the writers and give '' / nullptr in the reads.
// Objects, sorting, search and the update bracket come from detail::TStringListCore.
class TStringList : public detail::TStringListCore<TStringList, TCodePageString> {
public:
    TStringList() = default;
    virtual ~TStringList() = default;
    TStringList(const TStringList&) = default;
    TStringList& operator=(const TStringList&) = default;

    bool isEmpty() const { return m_items.empty(); }
    // The line's bytes; '' out of range.
    QByteArray get(int index) const;
    QByteArray operator[](int index) const { return get(index); }
    // The line with its code page.
    TCodePageString getTagged(int index) const;
    uint16_t codePage(int index) const;
    // The line as wide text, decoded by its code page.
    QString getWide(int index) const;
    void put(int index, const TCodePageString& s);
    const std::vector<Item>& items() const { return m_items; }

    // Appends (unsorted) or inserts at the sorted place; on a sorted list an equal line under
    // dupIgnore or dupError is not added and its index is returned.
    int add(const TCodePageString& s) { return addObject(s, nullptr); }
    // Inserts at 0..count (unsorted lists only; nothing otherwise).
    void insert(int index, const TCodePageString& s, TObject* obj = nullptr);
    // Takes the line with its object out and inserts it at newIndex.
    void move(int curIndex, int newIndex);

    int indexOf(const TCodePageString& s) const { return indexOfText(s); }
    int indexOfObject(const TObject* obj) const;
    // Index of the first line whose text before the first '=' equals name (case rule).
    int indexOfName(const TCodePageString& name) const;
    // The text before / after the first '=' of a line ('' without '=').
    QByteArray nameAt(int index) const;
    QByteArray valueFromIndex(int index) const;
    // The value of the first line with that name; '' when none.
    QByteArray values(const TCodePageString& name) const;
    // Sets name=value; an empty value deletes the name's line.
    void setValues(const TCodePageString& name, const TCodePageString& value);

    // < 0, 0, > 0 by the list's case rule (through Unicode unless both lines are ASCII).
    int compareStrings(const TCodePageString& a, const TCodePageString& b) const;

    // Ignored below count.
    void setCapacity(int n);

    // Appends every line of source with its object (through addObject).
    virtual void addStrings(const TStringList& source);

    // All lines, each followed by CR LF, bytes as they are stored.
    QByteArray text() const;
    // Clears, then adds the lines of an 8-bit text (CR, LF and CR LF end a line), all tagged
    // with codePage.
    void setText(const QByteArray& text, uint16_t codePage = kCpAcp);

    // Loader access: puts lines straight into the storage at index, without sorting or
    // duplicate checks (in file order, ahead of the lines already there when index is 0).
    void insertLoadedLines(int index, std::vector<TCodePageString>&& lines);
};

class TQStringList : public TStringList {
public:
    using TStringList::TStringList;

    // Line count, 0 for an absent list.
    static int getCount_safe(const TStringList* list);
    // The text after name and '=' in the first line that begins with them (ASCII letters
    // compared without regard to case). '' for an empty name or one of 31 characters or more
    // (with the debug message "Name too long: " + name).
    static QByteArray getValue(const TStringList* list, const QByteArray& name);
    QByteArray getValue(const QByteArray& name) const { return getValue(this, name); }
    // The text from the third character of the first line "c=..." (c without regard to case).
    static QByteArray getValue_char(const TStringList* list, char c);
    QByteArray getValue_char(char c) const { return getValue_char(this, c); }
    // Sets name=value through the list's name lookup; true when the list changed. An empty
    // value leaves "name=" in an existing line and adds nothing when there is none.
    static bool setValueX(TStringList* list, const QByteArray& name, const TCodePageString& value);
    bool setValueX(const QByteArray& name, const TCodePageString& value) {
        return setValueX(this, name, value);
    }
    // Deletes the line the list's name lookup finds; true when one was deleted.
    static bool deleteValue(TStringList* list, const QByteArray& name);
    bool deleteValue(const QByteArray& name) { return deleteValue(this, name); }
    // Raises the capacity once, then appends every source line with its object.
    void addStrings(const TStringList& source) override;
    static void addStrings(TStringList* list, const TStringList* source);
};

// Block size of the single-byte file reader.
constexpr int64_t kSLReadBlock = 64512;

// Loads a text file into list. codePage 0 = ANSI, 1200 = UTF-16LE (also without a mark).
TStandardResult loadFileToStringlist(const QString& fileName, TStringList* list, bool clearFirst,
                                     bool detectBOM, uint16_t codePage);
// Reads byteCount bytes from the handle's position as lines tagged codePage (0 = ANSI).
TStandardResult loadAnsiFileToStringlist(TFileHandle& handle, int64_t byteCount, TStringList* list,
                                         uint16_t codePage);
// Reads byteCount bytes of UTF-16LE as lines tagged UTF-8.
TStandardResult loadUtf16FileToStringlist(TFileHandle& handle, int64_t byteCount, TStringList* list);

// Writes the lines (see the top of this file); the number of bytes written, or -1.
int64_t writeLinesAsAnsi(TFileHandle& handle, const TStringList* list);
// True when the file was written, flushed and closed; a partial file is deleted.
bool saveToFile_asAnsi(const TStringList* list, const QString& fileName);
// Saves to a fresh temporary file in the target's folder and writes it to the disk (a failed
// write or sync fails the save and removes the temporary file), then renames it onto the
// target in one step (forcedRenameFile; with keepBackup the previous target is kept as
// target + ".bak"). The target name never stands empty, so a reader finds the old file or the
// new one. fileTime receives the new file's last-write time (Windows file time). True when
// the new file stands under the target name; else rec tells why and the target is untouched.
bool saveToFile_asAnsi_detourTMP(const TStringList* list, const QString& fileName, bool keepBackup,
                                 TResultRec& rec, int64_t* fileTime = nullptr);

} // namespace clavora
