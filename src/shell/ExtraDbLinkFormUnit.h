#pragma once
// The dialog "Zu einer weiteren Datenbank springen": the record's link to another database
// (domain/ExtraDbLinkUnit.h) shown and edited, removed, or followed by starting the program on
// it. The checks, the write and the start are the domain's; this is the window around them.
#include "shell/ContentFrameUnit.h"

#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;

namespace clavora {

class TExtraDbLinkFrame final : public TContentFrame {
    Q_OBJECT
public:
    explicit TExtraDbLinkFrame(QWidget* parent = nullptr);

    QLabel* DSLabel;
    QLabel* Label2;
    QLineEdit* PathEd;
    QPushButton* ChooseBtn;
    QPushButton* RemoveBtn;
    int64_t ItemID = 0;

    // The jump button (the window frame's OK button) follows the path's length.
    void PathEdChange();
    void ChooseBtnClick();
    void RemoveBtnClick();
    // The jump: true when the program was started on the path (the dialog may close).
    bool OkBtnClick();
};

// Shows the dialog modally for the record (over the content window of owner); on OK the
// trimmed path becomes the record's link. True when the dialog closed with OK.
bool showExtraDbLink(QWidget* owner, int64_t itemID);

} // namespace clavora
