#pragma once
// The dialog that asks which pages to restrict to one building: four choices and "do not ask
// again", in a window frame over the content window. The choices and the filters themselves
// are the domain's (domain/OnlyThisHouseUnit.h); this is the dialog it asks through.
#include "domain/OnlyThisHouseUnit.h"
#include "shell/ContentFrameUnit.h"

class QCheckBox;

namespace clavora {

class TContentForm;

class TOnlyThisHouseFrame final : public TContentFrame {
    Q_OBJECT
public:
    explicit TOnlyThisHouseFrame(QWidget* parent = nullptr);
    // The boxes show the choice; the key-system box is enabled as given.
    void setChoice(const TOnlyThisHouseChoice& choice, bool keySystemEnabled);
    // The choice as the boxes show it.
    TOnlyThisHouseChoice choice() const;

    QCheckBox* DoorsCheck;
    QCheckBox* KeysystemCheck;
    QCheckBox* Keys2Check;
    QCheckBox* PersonsCheck;
    QCheckBox* DontAskAgainCheck;
};

// The dialog as the restriction asks it: opened modally in a new window frame of the content
// window (a frame of its own without one); OK stores the boxes into the choice.
TOnlyThisHouseAsk onlyThisHouseDialog(TContentForm* form);

} // namespace clavora
