#pragma once
// Result codes and result records: our operations report these instead of raising.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

namespace clavora {

// Codes 0..9 are not errors; callers test success as code <= rOk and failure as code >= rErr.
enum TStandardResult : int32_t {
    rNoErr = 0,
    rFctCall = 1,
    rNotStarted = 2,
    rRunning = 3,
    rPaused = 4,
    rToTerminate = 5,
    rOk_Terminated = 6,
    rOk_Finished = 7,
    rOk_NotChanged = 8,
    rOk = 9,
    rErr = 10,
    rErr_Handled = 11,
    rErr_seeOther = 12,
    rParametersErr = 13,
    rObjectNIL = 14,
    rInternalErr = 15,
    rUnknownName = 16,
    rErrorTrackerMissing = 17,
    rOutOfMemoryErr = 18,
    rInvalidLength = 19,
    rDataError = 20,
    rNoData = 21,
    rDataIncomplete = 22,
    rDataContainsZeros = 23,
    rEmptyString = 24,
    rLineTooLong = 25,
    rNoCrLfFound = 26,
    rInvalidEncoding = 27,
    rNotANumber = 28,
    rNumberIsZero = 29,
    rNumberIsZeroOrNegative = 30,
    rNumberIsNegative = 31,
    rNumberTooBig = 32,
    rDateErr = 33,
    rNoFilename = 34,
    rInvalidFilename = 35,
    rNoPath = 36,
    rInvalidPath = 37,
    rFileNotFound = 38,
    rFileAlreadyExists = 39,
    rCannotOpenFile = 40,
    rCannotCreateFile = 41,
    rFileNotOpen = 42,
    rFileAlreadyOpen = 43,
    rFileEmpty = 44,
    rFileReadErr = 45,
    rFileWriteErr = 46,
    rPosOutsideFileSize = 47,
    rFileTimeChanged = 48,
    rFileTimeUnchanged = 49,
    rCannotDeleteFile = 50,
    rCannotRenameFile = 51,
    rCannotReadFileAttributes = 52,
    rCannotSetFileAttributes = 53,
    rCannotCopyFile = 54,
    rFolderNotFound = 55,
    rCannotCreateFolder = 56,
    rRegistryWriteErr = 57,
    rDuplicateID = 58,
    rDifferentID = 59,
    rDatabaseNotFound = 60,
    rDataTableNotFound = 61,
    rDatasetNotFound = 62,
    rWrongAffiliation = 63,
    rWrongChecksum = 64,
    rDLLNotFound = 65,
    rDLLFunctionNotFound = 66,
    rDLLError = 67,
    rXmlTagMissing = 68,
    rHtmlTagMissing = 69,
    rBodyTagMissing = 70,
    rStartTagMissing = 71,
    rEndTagMissing = 72,
    rStructureErr = 73,
    rForbiddenTag = 74,
    rUnknownStyle = 75,
    rInvalidStyle = 76
};

constexpr int kStandardResultCount = 77;

inline bool isOk(TStandardResult r) { return r <= rOk; }
inline bool isErr(TStandardResult r) { return r >= rErr; }

struct TResultRec {
    TStandardResult Code = rOk;
    bool Shown = false;
    QString FunctionName; // the reporting operation, written with parentheses
    QString Detail;
    QString FileName;
    int64_t Value1 = 0;
    int64_t Value2 = 0;

    bool ok() const { return Code <= rOk; }
};

// The English text of a code ('' outside 0..76).
QString ResultText(TStandardResult code);
inline QString StandardResultText(TStandardResult code) { return ResultText(code); }
// The code's text, then CR and the detail when the detail is not empty.
QString ResultTextWithDetail(TStandardResult code, const QString& detail);
// Code := rOk, Shown := false, values 0; the texts stay as they are.
void InitResultRec(TResultRec& rec);
void SetResultRecFileName(TResultRec& rec, const QString& fileName);
// FunctionName, Detail, the code's text and FileName joined by CR, empty texts left out.
QString ResultRecText(const TResultRec& rec);
// Shows the record in the plain message box (heading first when given) and marks it shown.
void ShowResultRec(TResultRec& rec, const QString& heading = QString());

// One entry of an error list.
struct TError {
    TStandardResult Code = rOk;
    QString Text;
};

// Message lines, each with its owned entry.
class TErrorList {
public:
    // Adds an entry; the line is the text, or the code's text when the text is empty.
    TError* addError(TStandardResult code, const QString& text);
    // 0-based; 2147483647 stands for the last entry; out of range gives nullptr.
    TError* getError(int index) const;
    int count() const { return static_cast<int>(m_entries.size()); }
    const QStringList& lines() const { return m_lines; }

private:
    QStringList m_lines;
    std::vector<std::unique_ptr<TError>> m_entries;
};

// addError on an absent list: shows the code's text, CR and the text; returns nullptr.
TError* addError(TErrorList* list, TStandardResult code, const QString& text);

} // namespace clavora
