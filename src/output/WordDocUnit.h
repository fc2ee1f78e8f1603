#pragma once
// Word documents without Word: a DOCX is a zip of XML parts; we read it, replace placeholders
// in its text, put tables at their markers and write it back.
//
// A placeholder like "#Name#" is often split by the editor that wrote the document over
// several runs ("#Na" in one, "me#" in the next, with spell-check marks between). The text of
// a paragraph is therefore searched as a whole, and a hit is written into the run where it
// begins; the runs it covered give up their parts. Values go into the XML as text (the writer
// escapes them), line breaks become breaks and tabs tabs; characters XML cannot hold are left
// out. Values are written whole, however long.
//
// Documents come from outside: the archive, each part and the XML nesting are bounded, a
// document type declaration is refused, and a bad file is an error text, never a crash.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace clavora {

class TTable;
struct TDocxPart;

class TWordDocument {
public:
    TWordDocument();
    ~TWordDocument();
    TWordDocument(const TWordDocument&) = delete;
    TWordDocument& operator=(const TWordDocument&) = delete;

    // Opens a .docx (or .dotx) file; false with errorText() when it is not a readable one.
    bool open(const QString& fileName);
    bool openBytes(const QByteArray& bytes);
    bool isOpen() const { return m_open; }
    QString fileName() const { return m_fileName; }
    QString errorText() const { return m_error; }

    // Every occurrence in the body, headers, footers and notes, without regard to case;
    // the number replaced.
    int replaceText(const QString& findText, const QString& replaceText);
    bool findText(const QString& text) const;
    // The table at the first paragraph holding marker: the marker is taken out, and a
    // paragraph left blank gives its place to the table; otherwise the table follows it.
    // Columns: the widest row; single borders; header rows bold and repeated on each page;
    // right-aligned cells right-aligned. True for a null source; false when the marker is missing.
    bool insertTable(const QString& marker, const TTable* source);
    // The text of the body's paragraphs, one line each (for checks and tests).
    QStringList paragraphTexts() const;

    // Writes the document as .docx through a temporary file that replaces the target only
    // when everything was written. A target that is there and may not be written is refused.
    bool saveAs(const QString& fileName);
    std::optional<QByteArray> toBytes();

    // Bounds of outside documents.
    static constexpr int kMaxEntries = 2000;
    static constexpr qint64 kMaxPartBytes = 64ll * 1024 * 1024;
    static constexpr qint64 kMaxTotalBytes = 256ll * 1024 * 1024;
    static constexpr int kMaxDepth = 256;
    static constexpr int kMaxNodes = 2'000'000;

private:
    bool load(class TZipReader& reader);
    bool serialise(class TZipWriter& writer);

    struct TEntry {
        QString name;
        QByteArray data;
        std::unique_ptr<TDocxPart> part; // the parsed XML of a text part
    };
    std::vector<TEntry> m_entries;
    bool m_open = false;
    QString m_fileName;
    QString m_error;
};

// Parses and writes back one XML part without change of meaning (for tests and the fuzzer):
// nullopt with error when it is not well-formed or over the bounds.
std::optional<QByteArray> roundTripDocxXml(const QByteArray& xml, QString* error = nullptr);

} // namespace clavora
