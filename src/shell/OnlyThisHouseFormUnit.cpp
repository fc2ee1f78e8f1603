/*
 * Builds a column of five check boxes and returns a function that shows them in a modal window
 * each time it is called. That function fills the boxes from the caller's choice, waits for the
 * user and copies the boxes back only on OK, so any other ending leaves the choice untouched.
 * setChoice and choice mirror each other: a box missing from either one would lose its state
 * between the caller and the dialog.
 */
#include "shell/OnlyThisHouseFormUnit.h"

#include "shell/ContentFormUnit.h"
#include "foundation/LngUnit.h"
#include "shell/WindowFrameUnit.h"
#include "shell/ZoomUnit.h"

#include <QCheckBox>
#include <QPointer>
#include <QVBoxLayout>
#include <memory>

namespace clavora {

TOnlyThisHouseFrame::TOnlyThisHouseFrame(QWidget* parent) : TContentFrame(parent) {
    setObjectName(QStringLiteral("OnlyThisHouseForm"));
    auto* layout = new QVBoxLayout(this);
    auto add = [this, layout](const char* name, const QString& caption) {
        auto* box = new QCheckBox(caption, this);
        box->setObjectName(QString::fromLatin1(name));
        layout->addWidget(box);
        return box;
    };
    DoorsCheck = add("DoorsCheck", QStringLiteral("nur T\u00FCren von diesem Geb\u00E4ude anzeigen"));
    KeysystemCheck =
        add("KeysystemCheck",
            QStringLiteral("nur Schl\u00FCssel von der zugeh\u00F6rigen Schlie\u00DFanlage anzeigen"));
    Keys2Check = add("Keys2Check", QStringLiteral("nur Schl\u00FCssel zu diesem Geb\u00E4ude anzeigen"));
    PersonsCheck = add("PersonsCheck",
                       QStringLiteral("nur Personen anzeigen, die diesem Geb\u00E4ude zugewiesen wurden"));
    layout->addSpacing(8);
    DontAskAgainCheck =
        add("DontAskAgainCheck", QStringLiteral("beim n\u00E4chsten Mal nicht mehr nachfragen"));
    // At least 420 wide, however short the captions; the zoom callback below keeps the same
    // minimum, scaled.
    resize(layout->sizeHint().expandedTo(QSize(420, 0)));
    setChoice(TOnlyThisHouseChoice{}, true);

    RegisterFormTranslator(this);
    // Fonts follow the zoom; the window frame grows or shrinks with the boxes.
    zoomForm(this, 2, [this](TFormZoomer*) {
        const QSize size = sizeHint().expandedTo(QSize(zoomX(420), 0));
        if (TWindowFrame* window = host())
            window->setContentSize(size.width(), size.height());
        else
            resize(size);
    });
}

void TOnlyThisHouseFrame::setChoice(const TOnlyThisHouseChoice& choice, bool keySystemEnabled) {
    DoorsCheck->setChecked(choice.doors);
    KeysystemCheck->setChecked(choice.keySystem);
    // Disabling does not clear the tick, so choice() can still report keySystem as true while the
    // user cannot change it.
    KeysystemCheck->setEnabled(keySystemEnabled);
    Keys2Check->setChecked(choice.keys);
    PersonsCheck->setChecked(choice.persons);
    DontAskAgainCheck->setChecked(choice.dontAskAgain);
}

TOnlyThisHouseChoice TOnlyThisHouseFrame::choice() const {
    TOnlyThisHouseChoice c;
    c.doors = DoorsCheck->isChecked();
    c.keySystem = KeysystemCheck->isChecked();
    c.keys = Keys2Check->isChecked();
    c.persons = PersonsCheck->isChecked();
    c.dontAskAgain = DontAskAgainCheck->isChecked();
    return c;
}

TOnlyThisHouseAsk onlyThisHouseDialog(TContentForm* form) {
    // The returned function may be called after the form is gone; the guarded pointer is null
    // then, and the dialog gets a frame without an owner.
    QPointer<TContentForm> owner(form);
    return [owner](TOnlyThisHouseChoice& choice, bool keySystemEnabled) {
        QPointer<TWindowFrame> window = owner ? owner->newWindowFrame(true) : new TWindowFrame(nullptr);
        if (!window) return false;
        auto* content = new TOnlyThisHouseFrame;
        content->setChoice(choice, keySystemEnabled);
        window->setContent(content, true);
        window->setTitle(QStringLiteral("Ansicht auf dieses Geb\u00E4ude beschr\u00E4nken"), 7);
        const int result = window->showModal(window->OkBtn);
        // The frame may have gone while it waited (program end): then it answers closed.
        const bool ok = result == kResultOk && window;
        // The boxes must be read before the window is deleted. If the window is already gone, ok
        // is false, content is not touched and deleting the null pointer does nothing.
        if (ok) choice = content->choice();
        delete window.data();
        return ok;
    };
}

} // namespace clavora
