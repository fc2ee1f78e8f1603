#pragma once
// The text tables of the keys card and its windows: "FrameKeys" (the card's messages),
// "KeyHolders" (the holders' and links' messages of the card) and "StampedKeysFrame" (the
// identified-copies window). German source texts; the language file gives the others.
#include <QString>

namespace clavora {

namespace FrameKeysUnit {
QString GetText(int number);
QString GetTextFmt(int number, const QString& arg);
} // namespace FrameKeysUnit

namespace KeyHoldersUnit {
// 1 copies of one holder ("%1 Stück"), 2 a receipt exists already, 3 the holding is gone,
// 4 no receipt found, 5 the key has no locking links to copy, 6 the links were not pasted,
// 7 the label of the locking number, 8 issue is not available yet, 9 the GUID cannot be
// written in a read-only or past state, 10 return every holding question (%1 the name),
// 11 remark field label, 12 the copy identifier field label, 13 the GUID could not be written.
QString GetText(int number);
QString GetTextFmt(int number, const QString& arg);
} // namespace KeyHoldersUnit

namespace StampedKeysFrameUnit {
// 1 empty identifier, 2 no copy record for an identifier, 3 cabinet or hook refused, 4 the
// window's title, 5 the sum line (%1 lines, %2 total), 6 the identifier caption, 7 its short
// form, 8 the range question (%1 first, %2 last), 9 deleting a held copy.
QString GetText(int number);
QString GetTextFmt2(int number, const QString& arg1, const QString& arg2);
} // namespace StampedKeysFrameUnit

} // namespace clavora
