/*
 * Turns result codes into fixed English texts, builds and shows messages from result records, and
 * collects errors in lists. The wording for a code comes from one table indexed by the code's
 * number, which the other functions read through ResultText. Messages go to the platform's
 * presenter, with a carriage return between their parts.
 */
#include "foundation/ErrorUnit.h"

#include "platform/Presenter.h"

#include <array>

namespace clavora {

namespace {
// The position is the code's number, so entries must stay in the order of the codes, and the
// repeated "Error" texts must keep their places. Leaving one out would shift all texts behind it.
const std::array<const char*, kStandardResultCount> kTexts = {
    "No error",
    "Function call",
    "Not started",
    "Running",
    "Paused",
    "To terminate",
    "Terminated",
    "Finished",
    "Not changed",
    "Ok",
    "Error",
    "Error",
    "Error",
    "Parameter error",
    "Object undefined",
    "Internal error",
    "Name unknown",
    "Error tracker missing",
    "Out of memory",
    "Invalid length",
    "Data error",
    "No data",
    "Incomplete data",
    "Data contains zeros",
    "Empty string",
    "Line too long",
    "Line end not found",
    "Invalid encoding",
    "Expression is not a number",
    "Number is zero",
    "Number is zero or negative",
    "Number is negative",
    "Number is too big",
    "Invalid date",
    "Filename missing",
    "Invalid filename",
    "Path missing",
    "Invalid file path",
    "File not found",
    "File already exists",
    "Cannot open file",
    "Cannot create file",
    "File is not open",
    "File is already open",
    "File is empty",
    "File read error",
    "File write error",
    "Position outside file size",
    "File time changed",
    "File time unchanged",
    "Cannot delete file",
    "Cannot rename file",
    "Cannot read file attributes",
    "Cannot set file attributes",
    "Cannot copy file",
    "Folder not found",
    "Cannot create folder",
    "Registry write error",
    "Duplicate ID",
    "Different ID",
    "Database not found",
    "Data table not found",
    "Dataset not found",
    "Wrong affiliation",
    "Wrong checksum",
    "DLL not found",
    "DLL function not found",
    "DLL error",
    "XML tag missing",
    "HTML tag missing",
    "BODY tag missing",
    "Start tag missing",
    "End tag missing",
    "Structure error",
    "Forbidden tag",
    "Unknown style",
    "Invalid style"
};
} // namespace

QString ResultText(TStandardResult code) {
    const int i = static_cast<int>(code);
    // Codes outside the table give an empty text instead of reading past its end.
    if (i < 0 || i >= kStandardResultCount) return QString();
    return QString::fromLatin1(kTexts[static_cast<size_t>(i)]);
}

QString ResultTextWithDetail(TStandardResult code, const QString& detail) {
    QString t = ResultText(code);
    if (!detail.isEmpty()) t += QLatin1Char('\r') + detail;
    return t;
}

// FunctionName, Detail and FileName are left as they are, so a reused record carries them on.
void InitResultRec(TResultRec& rec) {
    rec.Code = rOk;
    rec.Shown = false;
    rec.Value1 = 0;
    rec.Value2 = 0;
}

void SetResultRecFileName(TResultRec& rec, const QString& fileName) { rec.FileName = fileName; }

QString ResultRecText(const TResultRec& rec) {
    // Empty fields are skipped and leave no blank line. A record with just a code and a file name
    // gives two lines, the code's text first.
    QStringList parts;
    if (!rec.FunctionName.isEmpty()) parts << rec.FunctionName;
    if (!rec.Detail.isEmpty()) parts << rec.Detail;
    parts << ResultText(rec.Code);
    if (!rec.FileName.isEmpty()) parts << rec.FileName;
    return parts.join(QLatin1Char('\r'));
}

void ShowResultRec(TResultRec& rec, const QString& heading) {
    QString text = ResultRecText(rec);
    if (!heading.isEmpty()) text = heading + QLatin1Char('\r') + text;
    // Set before the message goes out, so code that looks at the record meanwhile already finds it
    // marked.
    rec.Shown = true;
    platform::presenter().plainMessage(text);
}

TError* TErrorList::addError(TStandardResult code, const QString& text) {
    auto e = std::make_unique<TError>();
    e->Code = code;
    if (!text.isEmpty()) {
        e->Text = text;
        m_lines << text;
    } else {
        // Without a text the line shows the standard wording, while the entry itself gets no text.
        // Either way one line and one entry are added, which keeps both in step.
        m_lines << ResultText(code);
    }
    m_entries.push_back(std::move(e));
    // The list owns the entry. It lives in its own allocation, so the pointer stays valid when the
    // list grows.
    return m_entries.back().get();
}

TError* TErrorList::getError(int index) const {
    // The largest int asks for the newest entry and has to be handled before the range check,
    // which would reject it.
    if (index == 2147483647) return m_entries.empty() ? nullptr : m_entries.back().get();
    if (index < 0 || index >= count()) return nullptr;
    return m_entries[static_cast<size_t>(index)].get();
}

TError* addError(TErrorList* list, TStandardResult code, const QString& text) {
    // Without a list the error is shown at once and nullptr comes back, so callers must check the
    // result before using it.
    if (list) return list->addError(code, text);
    platform::presenter().plainMessage(ResultText(code) + QLatin1Char('\r') + text);
    return nullptr;
}

} // namespace clavora
