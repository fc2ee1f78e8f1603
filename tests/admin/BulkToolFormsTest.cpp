// The bulk tools' dialogs without the main window: what they offer, what they refuse and what
// they hand to the tools.
#include "admin/FieldAdminFormUnit.h"
#include "admin/KsToolFormUnit.h"
#include "admin/KsToolUnit.h"
#include "admin/MassRenameFormUnit.h"
#include "admin/AdminToolFixture.h"

#include "domain/UnitCV100Globals.h"
#include "foundation/LngUnit.h"
#include "platform/GlobalResets.h"
#include "support/LngTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <map>

namespace clavora::test {
namespace {

// Drives the modal dialogs of the bulk tools from inside. A test first arms whenShown with a
// callback, then calls the blocking function that shows the dialog; the callback sets the inputs
// and clicks while that call is still waiting. Afterwards the test compares the returned value,
// the last message and the saved records. The arming has to come first, because the blocking call
// returns only when the dialog closes. A separate test without this fixture compares the German
// and English captions.
class BulkToolFormsTest : public AdminToolFixture {
protected:
    void SetUp() override {
        AdminToolFixture::SetUp();
        // Together with the dash these two names give the three entries the key system combos are
        // expected to hold.
        shellGlobals().keySystemNames[1] = QStringLiteral("Haus A");
        shellGlobals().keySystemNames[2] = QStringLiteral("Haus B");
    }
    // Acts on the dialog of type T once it is shown (modal), at most once.
    template <class T> void whenShown(std::function<void(T*)> act) {
        // The timer is owned by the application because it has to outlive this function: it ticks
        // later, inside the event loop of the modal dialog.
        auto* poll = new QTimer(qApp);
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<T*>(w);
                // A form kept after closing can still be among the top-level widgets, so the type
                // alone is not enough; the visibility test waits for the actual showing.
                if (!dialog || !dialog->isVisible()) continue;
                // Stopped before act runs, since act may open a further event loop in which
                // another tick would call act again. Deletion is deferred because this code is
                // still running in the timer's own slot.
                poll->stop();
                poll->deleteLater();
                act(dialog);
                return;
            }
        });
        poll->start();
    }
    // Selects by the id stored with the entry, so a test does not depend on the display order. An
    // unknown id gives -1, which would clear the selection.
    static int indexOf(QComboBox* combo, qlonglong id) { return combo->findData(QVariant::fromValue(id)); }
};

TEST_F(BulkToolFormsTest, TheKeySystemChoiceCannotBeConfirmedOnTheDash) {
    whenShown<TKsSelForm>([](TKsSelForm* f) {
        // The literal is split after \x9F because the following "a" is itself a hex digit and
        // would be read as part of the escape.
        EXPECT_EQ(f->windowTitle(), QString::fromUtf8("Schlie\xC3\x9F" "anlage w\xC3\xA4hlen"));
        EXPECT_EQ(f->Label1->text(), QStringLiteral("Alle Schl\u00FCssel l\u00F6schen"));
        EXPECT_EQ(f->Label2->text(), QString::fromUtf8("Schlie\xC3\x9F" "anlage:"));
        ASSERT_EQ(f->Combo->count(), 3);
        EXPECT_EQ(f->Combo->itemText(0), QStringLiteral("-"));
        EXPECT_EQ(f->Combo->currentIndex(), 0);
        EXPECT_FALSE(f->OkBtn->isEnabled()) << "OK is grey on the dash";
        // A disabled button ignores click(), so the handler is called directly to show that it
        // refuses the dash by itself.
        f->OkBtnClick();
        EXPECT_TRUE(f->isVisible()) << "\"-\" cannot be confirmed";
        f->Combo->setCurrentIndex(f->Combo->findText(QStringLiteral("Haus B")));
        EXPECT_TRUE(f->OkBtn->isEnabled());
        f->OkBtn->click();
    });
    EXPECT_EQ(chooseKeySystemDialog(QStringLiteral("Alle Schl\u00FCssel l\u00F6schen")), 2);

    whenShown<TKsSelForm>([](TKsSelForm* f) {
        EXPECT_EQ(f->Combo->currentIndex(), 0) << "the dash again at every showing";
        f->Combo->setCurrentIndex(1);
        f->EscBtn->click();
    });
    // In this variant 0 means cancelled, which is unambiguous only because the dash cannot be
    // confirmed.
    EXPECT_EQ(chooseKeySystemDialog(QString()), 0) << "cancelled";

    // Where the keys without a key system may be chosen, "-" is confirmed like any entry.
    whenShown<TKsSelForm>([](TKsSelForm* f) {
        EXPECT_EQ(f->Combo->currentIndex(), 0);
        EXPECT_TRUE(f->OkBtn->isEnabled()) << "the dash stands for the keys without a key system";
        f->OkBtn->click();
    });
    // Here 0 is a real answer, so cancelling needs a value of its own: the optional holds 0 for
    // the confirmed dash and is empty after Esc.
    EXPECT_EQ(chooseKeySystemOrNoneDialog(QString()), std::optional<int64_t>(0));
    whenShown<TKsSelForm>([](TKsSelForm* f) { f->EscBtn->click(); });
    EXPECT_EQ(chooseKeySystemOrNoneDialog(QString()), std::nullopt) << "cancelled";
    // The preceding calls allowed the dash; this showing proves that their setting does not carry
    // over to the plain choice.
    whenShown<TKsSelForm>([](TKsSelForm* f) {
        EXPECT_FALSE(f->OkBtn->isEnabled()) << "the plain choice greys the dash again";
        f->EscBtn->click();
    });
    EXPECT_EQ(chooseKeySystemDialog(QString()), 0);

    // Zentrale is created before Annex, so its first place in the list can only come from id
    // order; by name it would be second. The deleted third building must not appear.
    const int64_t b2 = item(rcBuilding, {{"n", "Zentrale"}});
    (void)item(rcBuilding, {{"n", "Annex"}});
    const int64_t gone = item(rcBuilding, {{"n", "Alt"}});
    ASSERT_TRUE(db().deleteItem(gone));
    whenShown<TKsSelForm>([](TKsSelForm* f) {
        EXPECT_EQ(f->windowTitle(), QString::fromUtf8("Geb\xC3\xA4ude w\xC3\xA4hlen"));
        ASSERT_EQ(f->Combo->count(), 2) << "the active buildings in id order";
        EXPECT_EQ(f->Combo->itemText(0), QStringLiteral("Zentrale"));
        EXPECT_EQ(f->Combo->itemText(1), QStringLiteral("Annex"));
        EXPECT_TRUE(f->OkBtn->isEnabled()) << "a building is chosen at once";
        f->OkBtn->click();
    });
    // The list has no dash, so OK without any selection returns the id of the first entry.
    EXPECT_EQ(chooseBuildingDialog(QString()), b2);
}

TEST_F(BulkToolFormsTest, TheKeySystemAndCabinetDialogsRunTheirTools) {
    // The door is the one record in key system 1, so moving 1 to 2 must report exactly one changed
    // record.
    const int64_t door = item(rcDoor, {{"n", "T"}, {"ks", "1"}});
    const int64_t cz = item(rcKeyCabinet, {{"n", "Z-Schrank"}});
    const int64_t ca = item(rcKeyCabinet, {{"n", "A-Schrank"}});
    const int64_t key = item(rcKey, {{"n", "K"}, {"ks", "2"}});
    ASSERT_TRUE(db().saveDB());

    whenShown<TKsToolForm>([&](TKsToolForm* f) {
        EXPECT_EQ(f->KsOldCombo->currentIndex(), 0);
        f->KsOldCombo->setCurrentIndex(indexOf(f->KsOldCombo, 1));
        f->KsNewCombo->setCurrentIndex(indexOf(f->KsNewCombo, 1));
        f->ChangeBtn->click();
        EXPECT_TRUE(shown.requests.empty()) << "the same key system as target: nothing at all";
        f->KsOldCombo->setCurrentIndex(indexOf(f->KsOldCombo, 0));
        // The answer has to be ready before the click, because the click returns only after the
        // tool has asked and finished.
        yes();
        f->ChangeBtn->click();
        EXPECT_EQ(lastMessage(), KsToolUnit::ksToolText(3)) << "no record without key system";
        EXPECT_TRUE(f->isVisible());
        f->KsOldCombo->setCurrentIndex(indexOf(f->KsOldCombo, 1));
        f->KsNewCombo->setCurrentIndex(indexOf(f->KsNewCombo, 2));
        yes();
        // This run changes a record and so closes the dialog, unlike the two before it, which left
        // it open.
        f->ChangeBtn->click();
    });
    EXPECT_TRUE(runKsTool());
    EXPECT_EQ(lastMessage(), QStringLiteral("1 Datens\u00E4tze wurde ge\u00E4ndert.\rBitte f\u00FChren Sie ggf. die "
                                            "\u00C4nderung an den Geb\u00E4uden von Hand durch!"));
    EXPECT_EQ(savedField(door, "ks"), QByteArray("2"));

    whenShown<TCabinetToolForm>([&](TCabinetToolForm* f) {
        ASSERT_EQ(f->CabCombo->count(), 3);
        EXPECT_EQ(f->CabCombo->itemText(0), QStringLiteral("-"));
        EXPECT_EQ(f->CabCombo->itemText(1), QStringLiteral("A-Schrank")) << "sorted by name";
        EXPECT_TRUE(f->OnlyOrphansCheck->isChecked());
        // By now the door is in key system 2 as well, yet the expected count stays 1: only the key
        // is given a cabinet.
        f->KsCombo->setCurrentIndex(indexOf(f->KsCombo, 2));
        f->CabCombo->setCurrentIndex(indexOf(f->CabCombo, cz));
        yes();
        f->ChangeBtn->click();
    });
    EXPECT_TRUE(runCabinetTool());
    EXPECT_EQ(lastMessage(), QStringLiteral("1 Datens\u00E4tze wurde ge\u00E4ndert."));
    EXPECT_EQ(db().getFirstLinkedItem(key, rcKeyCabinet), cz);
    (void)ca;

    // Withdrawn last because the runs above need the right. No callback is armed here, so a dialog
    // that did show would block the test.
    userAuth().Rights[UserCanEditSystems] = UaNo;
    EXPECT_FALSE(runKsTool()) << "refused before the dialog shows";
    EXPECT_FALSE(runCabinetTool());
}

TEST_F(BulkToolFormsTest, TheFieldAdministratorHandsItsInputsToTheTool) {
    const int64_t anna = item(rcPerson, {{"n", "Anna"}, {"Abt", "Verkauf"}});
    ASSERT_TRUE(db().saveDB());
    whenShown<TDBAdminForm>([&](TDBAdminForm* f) {
        EXPECT_EQ(f->ClassCombo->currentData().toInt(), rcPerson);
        EXPECT_EQ(f->ClassCombo->count(), 22);
        EXPECT_TRUE(f->MoveRadio->isChecked());
        f->IfCheck->setChecked(true);
        f->IfNotCheck->setChecked(true);
        EXPECT_FALSE(f->IfCheck->isChecked()) << "one condition at a time";
        f->OkBtn->click();
        EXPECT_EQ(lastMessage(), QStringLiteral("Please enter a field"));
        EXPECT_TRUE(f->isVisible());
        f->IfNotCheck->setChecked(false);
        f->CopyRadio->setChecked(true);
        // The blanks around the name must be trimmed; otherwise the field Abt would not be found
        // and nothing would reach Abteilung.
        f->SrcCombo->setEditText(QStringLiteral(" Abt "));
        f->DstCombo->setEditText(QStringLiteral("Abteilung"));
        f->OkBtn->click();
    });
    EXPECT_TRUE(showDBAdmin());
    EXPECT_EQ(savedField(anna, "Abteilung"), QByteArray("Verkauf"));
    // The source field surviving is what tells a copy from a move, the mode selected at first.
    EXPECT_EQ(savedField(anna, "Abt"), QByteArray("Verkauf"));
    EXPECT_TRUE(dbAdminForm()->CopyRadio->isChecked()) << "kept with its last inputs";
}

TEST_F(BulkToolFormsTest, TheRenameDialogKeepsItsKeyRuleAndClosesWithWhatChanged) {
    const int64_t key = item(rcKey, {{"n", "Tor"}, {"k603", "A1"}});
    ASSERT_TRUE(db().saveDB());
    whenShown<TRenameForm>([&](TRenameForm* f) {
        EXPECT_EQ(f->KeysHowCombo->count(), 3);
        EXPECT_FALSE(f->DeletePartBtn->isEnabled()) << "no record page in front";
        f->KeysHowCombo->setCurrentIndex(2);
        // Declining first shows that the click alone neither renames nor closes; the second click,
        // with consent, does both.
        shown.queueAnswer(platform::mrCancel);
        f->RenameKeysBtn->click();
        EXPECT_TRUE(f->isVisible()) << "declined: the dialog stays";
        yes();
        f->RenameKeysBtn->click();
    });
    EXPECT_TRUE(showMassRename());
    // With the rule at index 2 the new name is the old one, a blank and the content of k603: "Tor"
    // and "A1" give "Tor A1".
    EXPECT_EQ(savedName(key), QStringLiteral("Tor A1"));

    whenShown<TRenameForm>([&](TRenameForm* f) {
        EXPECT_EQ(f->KeysHowCombo->currentIndex(), 2) << "the rule is kept";
        yes();
        f->RenamePersonsBtn->click();
    });
    // The dialog closes after the confirmed run, but the result is false because this test created
    // no person; the return value reports changes, not consent.
    EXPECT_FALSE(showMassRename()) << "no person renamed";
}

// Every caption of the four dialogs, the unit texts and the phrases the tools show speak English.
TEST(BulkToolFormsEnglish, EveryTextIsTranslated) {
    auto captions = [](QWidget& w) {
        // Texts are keyed by object name so that both languages can be matched widget by widget.
        // Names must be unique within a form, as a repeated one would overwrite the earlier entry.
        std::map<QString, QString> texts{{QStringLiteral("title"), w.windowTitle()}};
        for (QLabel* l : w.findChildren<QLabel*>()) texts[l->objectName()] = l->text();
        for (QAbstractButton* b : w.findChildren<QAbstractButton*>()) texts[b->objectName()] = b->text();
        return texts;
    };
    // Builds new forms on each call, so the captions are those of the language set at that moment.
    auto makeAll = [&] {
        std::map<QString, std::map<QString, QString>> all;
        TDBAdminForm admin;
        TRenameForm rename;
        TKsToolForm ks;
        TCabinetToolForm cabinet;
        all[QStringLiteral("admin")] = captions(admin);
        all[QStringLiteral("rename")] = captions(rename);
        all[QStringLiteral("ks")] = captions(ks);
        all[QStringLiteral("cabinet")] = captions(cabinet);
        return all;
    };
    // Starts from a reset language environment, so a language left by an earlier test cannot
    // distort the German side.
    ResetGlobalLngEnv();
    const auto german = makeAll();
    ASSERT_NE(LoadLngFile(GlobalLngEnv(), programLanguageFile()), nullptr);
    GlobalLngEnv()->setLanguage(kLangEnglish, kLangEnglish);
    const auto english = makeAll();
    // Texts that are rightly identical in both languages; the empty string covers widgets without
    // a caption.
    const QStringList sameInBoth = {QStringLiteral("OK"), QStringLiteral("Database Admin"), QString()};
    for (const auto& [form, texts] : german) {
        for (const auto& [name, text] : texts) {
            if (sameInBoth.contains(text)) continue;
            // at() throws if the English form lacks a widget the German one has, so a missing
            // entry fails the test too.
            EXPECT_NE(english.at(form).at(name), text) << form.toStdString() << ' ' << name.toStdString();
        }
    }

    (void)KsToolUnit::ksToolText(1), (void)KsToolUnit::cabinetToolText(1);
    EXPECT_EQ(unitTextsStillInGerman({QStringLiteral("KsToolFormUnit"), QStringLiteral("CabinetTool")}, kLangEnglish),
              QStringList());
    for (int id : {42, 43, 44, 113, 228, 256, 257, 258, 259, 260, 261, 262, 263, 264})
        EXPECT_FALSE(GetLngText(id).isEmpty()) << id;
    // The language passed is that of the source text; the result comes in the current language,
    // English here.
    EXPECT_EQ(TranslateText(QStringLiteral("Fortsetzen?"), kLangGerman).Text, QStringLiteral("Continue?"));
    // Puts the global environment back so that later tests do not run in English.
    ResetGlobalLngEnv();
}

} // namespace
} // namespace clavora::test
