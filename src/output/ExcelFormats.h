#pragma once
// The file formats behind ExcelUnit (its own sources only).
#include "output/ExcelUnit.h"
#include "output/ZipArchiveUnit.h"

namespace clavora {

TSheetWriteResult writeXlsxFile(const TSheetTexts& sheet, const QString& fileName, const QString& sheetName);
TSheetWriteResult writeOdsFile(const TSheetTexts& sheet, const QString& fileName, const QString& sheetName);
// The ods document of a sheet as zip entries (content, styles, manifest).
void addOdsEntries(const TSheetTexts& sheet, const QString& sheetName, TZipWriter& zip);
TSheetReadResult readXlsxZip(TZipReader& zip, int64_t maxRectangle = 0, quint64 columns = 0);
// A row the reader is done with keeps no spare room and shares the texts it has in common with
// the row before it (the whole row when it is equal): a long table of repeated values holds one
// copy of each.
TSheetReadResult readOdsZip(TZipReader& zip, quint64 columns = 0);

// What the readers take in beyond the sheet limits: a cell's text (characters), the shared
// strings of an .xlsx (count and characters in all), and the small parts of a package
// (workbook, relations, styles, settings) that are read whole.
constexpr qsizetype kMaxCellChars = 1024 * 1024;
constexpr qsizetype kMaxSharedStrings = 1024 * 1024;
constexpr int64_t kMaxSharedStringChars = 16 * 1024 * 1024;
// The memory the shared strings may take while they are read (each string's text and its
// bookkeeping), so that a part of many tiny strings is refused as soon as it passes it.
constexpr int64_t kMaxSharedStringBytes = 16 * 1024 * 1024;
// What a string costs beside its text: its place in the list (24 bytes) and the smallest block
// the heap gives a text (32 bytes, its header included).
constexpr int64_t kSharedStringOverheadBytes = 56;
constexpr qint64 kMaxPackagePartBytes = 16 * 1024 * 1024;

// Serial day numbers of spreadsheets as ISO text ("yyyy-mm-dd", "hh:mm:ss" or both).
QString serialDateText(double serial, bool date1904, bool withDate, bool withTime);

} // namespace clavora
