#pragma once
// Checks of texts a user types for fields that end up in the separated formats of the records:
// holder lines (";" between lines, "|" between fields), the copy list "embs" (TAB between
// entries, character 11 between name and value) and the journal (one line per entry). And the
// shell's standard message of an internal fault.
#include <QString>

namespace clavora {

// The longest text such a field takes.
constexpr int kMaxRecordTextLength = 100;

// True when the text can be stored as it is: at most 100 characters, no control character
// (C0, DEL, C1: TAB, CR, LF and character 11 among them), neither ";" nor "|", and not the
// leading character U+00FF, which the holder-line writer reads as "replace" or "clear".
bool isStorableRecordText(const QString& text);
// isStorableRecordText; otherwise a warning naming the translated field label, and false.
bool checkNameAllowed(const QString& text, const QString& fieldLabel);
// The warning checkNameAllowed shows, in the program's language; '' for a storable text.
QString recordTextRefusal(const QString& text, const QString& fieldLabel);

// The error "Programm unvollständig - Fehler #%1 ..." (text 33) with the number; nothing while
// the program ends.
void showProgramIncompleteError(int number);

} // namespace clavora
