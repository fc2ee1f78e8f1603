#pragma once
// The user's own print templates: records of class 69, each for one record kind (the class
// number of the records it prints) and one transaction type, holding an HTML text or naming a
// Word file, with its own page margins. Listing the templates of a print, reading one for a
// print order, preparing it for output, writing it back from the template editor, and the
// page margins.
#include "database/TypesUnit.h"

#include <QString>
#include <cstdint>

namespace clavora {

class TItemList;
class TStringList;

constexpr int kPrintTemplateClass = 69;

// Page margins in millimetres as short decimal texts (at most 7 characters each).
struct TPrintMargins {
    QString left;
    QString right;
    QString top;
    QString bottom;
};

// A template as stored, then as prepared for output.
struct TTemplateSolutionRec {
    // stored part
    int64_t id = 0; // 0: the built-in template of the kind and type
    QString name;
    uint8_t dsKind = 0;
    int32_t transType = 0;
    QString useWord;
    QString wordFileName; // may begin with "*DataPath*"
    QString html;
    int64_t htmlChangeStamp = 0;
    TPrintMargins margins;
    // prepared part
    bool isWord = false;
    int32_t sourceKind = 0; // 1 once a stored record was prepared; 4..6 need Word
    QString wordFilePath;
    QString htmlText;
};

// The active class-69 records of the kind and type, ascending.
void listTemplateIds(uint8_t recordKind, int32_t transType, TItemList& list);
// The names of those templates with their IDs as objects; without any, phrase 214 with 0.
void fillTemplateNames(uint8_t recordKind, int32_t transType, TStringList& strings);

void initTemplateRec(TTemplateSolutionRec& rec, uint8_t recordKind, int32_t transType);
void readTemplateFields(TTemplateSolutionRec& rec);
void prepareTemplateRec(TTemplateSolutionRec& rec);
void loadTemplateRec(TTemplateSolutionRec& rec, int64_t id);
// Writes the record back (a new record for id 0, whose id is then set) under the access lock
// and the record's edit reservation; false when either is refused or saving fails. With the
// record as the edit started (same id) only the fields changed since are written, so that
// another workstation's change of a field the user left alone stays.
[[nodiscard]] bool storeTemplateRec(TTemplateSolutionRec& rec, const TTemplateSolutionRec* editStart = nullptr);
bool templateRecsEqual(const TTemplateSolutionRec& a, const TTemplateSolutionRec& b);

// Fills every empty margin with its default (left 22, right 15, top 16, bottom 16).
void defaultMargins(TPrintMargins& margins);
// '' below 0, the number for 0..99, "100" from 100 on.
QString marginText(int32_t number);
void setMarginTexts(TPrintMargins& margins, int32_t top, int32_t right, int32_t bottom, int32_t left);
bool marginsEqual(const TPrintMargins& a, const TPrintMargins& b);
void marginsOfTemplate(TPrintMargins& margins, int64_t id);
// Writes the four margin fields of the record (the database's current edit); with the
// margins as they were, only those that differ.
void storeMargins(const TPrintMargins& margins, int64_t id, const TPrintMargins* before = nullptr);

} // namespace clavora
