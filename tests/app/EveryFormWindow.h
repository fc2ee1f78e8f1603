#pragma once
// Every form window of the program, made for a test over the main window, every dialog that
// stands in the program's own window frames, and the classes of both the sources declare, so
// that a table test fails on a window it is missing.
#include "admin/ChangeLogFormUnit.h"
#include "admin/ClientDataFormsUnit.h"
#include "admin/DataFoldersFrameUnit.h"
#include "admin/DemoDataFormUnit.h"
#include "admin/FieldAdminFormUnit.h"
#include "admin/InstallFormUnit.h"
#include "admin/KsToolFormUnit.h"
#include "admin/KeysHoldersFrameUnit.h"
#include "admin/MassRenameFormUnit.h"
#include "admin/RelationsFormUnit.h"
#include "admin/SettingsFrameUnit.h"
#include "admin/TextContentFrameUnit.h"
#include "cards/AuthorisationsFormUnit.h"
#include "cards/CategFormUnit.h"
#include "cards/CylindersCardServiceUnit.h"
#include "cards/DefectCylUnit.h"
#include "cards/DisallowFormUnit.h"
#include "cards/FloorplanFormUnit.h"
#include "cards/FloorplanFrameUnit.h"
#include "cards/PinningFormUnit.h"
#include "domain/MassDeleteUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UserAuthUnit.h"
#include "handover/BarcodeFormUnit.h"
#include "handover/DoubleLockFormUnit.h"
#include "handover/FristEdUnit.h"
#include "handover/IventurFormUnit.h"
#include "handover/KeyBoxUnit.h"
#include "handover/StampedKeysFrameUnit.h"
#include "import/BookingUnit.h"
#include "import/ConcatCellsUnit.h"
#include "import/ImportFormUnit.h"
#include "import/ImportPlanDefUnit.h"
#include "import/ImportPlanUnit.h"
#include "import/PlanUnit.h"
#include "output/AfterPdfUnit.h"
#include "output/HandoverProtocolFieldsFrameUnit.h"
#include "output/HtmlEditorFrameUnit.h"
#include "output/LinkedFilesFrameUnit.h"
#include "output/MsgDlgFrameUnit.h"
#include "output/PrintFieldsFrameUnit.h"
#include "output/PrintTemplatesFrameUnit.h"
#include "shell/ContactFormUnit.h"
#include "shell/DBExportFormUnit.h"
#include "shell/ExtraDbLinkFormUnit.h"
#include "shell/MainFormUnit.h"
#include "shell/ObjectSelUnit.h"
#include "shell/OnlyThisHouseFormUnit.h"
#include "shell/SeekUnit.h"
#include "shell/ToolsFormUnit.h"
#include "support/TestPaths.h"

#include <QDialog>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <functional>
#include <set>
#include <vector>

namespace clavora::test {

// A form window of the program, made for the test over the main window.
struct FormWindow {
    const char* name;
    std::function<QDialog*(QWidget*)> make;
};

// The form windows, made with a key and a cylinder of the database where they show one.
class EveryFormWindow {
public:
    EveryFormWindow(TClavoForm& form, int64_t key, int64_t cylinder) {
        m_forms = {
            {"TKsToolForm", [](QWidget* p) { return new TKsToolForm(p); }},
            {"TCabinetToolForm", [](QWidget* p) { return new TCabinetToolForm(p); }},
            {"TKsSelForm", [](QWidget* p) { return new TKsSelForm(p); }},
            {"TDemoDataForm", [](QWidget* p) { return new TDemoDataForm(p); }},
            {"TInstallForm", [this](QWidget* p) { return new TInstallForm(m_install, p); }},
            {"TRenameForm", [](QWidget* p) { return new TRenameForm(p); }},
            {"TDBAdminForm", [](QWidget* p) { return new TDBAdminForm(p); }},
            {"TBarcodeForm", [](QWidget* p) { return new TBarcodeForm(p); }},
            {"TIventurForm", [key](QWidget* p) { return new TIventurForm(key, p); }},
            {"TStampedKeysFrame", [](QWidget* p) { return new TStampedKeysFrame(p); }},
            {"TKeyBoxForm", [](QWidget* p) { return new TKeyBoxForm(p); }},
            {"TFristEdForm", [](QWidget* p) { return new TFristEdForm(p); }},
            {"TDoubleLockForm", [](QWidget* p) { return new TDoubleLockForm(p); }},
            {"TContactForm", [](QWidget* p) { return new TContactForm(p); }},
            {"TSpecialDeleteForm",
             [this, &form](QWidget* p) { return new TSpecialDeleteForm(*form.services(), m_noReturns, p); }},
            {"TFindForm", [](QWidget* p) { return new TFindForm(p); }},
            {"TObjectSelWin", [](QWidget* p) { return new TObjectSelWin(p); }},
            {"TDBExportForm", [](QWidget* p) { return new TDBExportForm(p); }},
            {"TPinningForm", [](QWidget* p) { return new TPinningForm(p); }},
            {"TDisallowForm", [](QWidget* p) { return new TDisallowForm(currentUserID(), p); }},
            {"TDefectCylForm",
             [this, cylinder](QWidget* p) { return new TDefectCylForm(m_cylinders, cylinder, p); }},
            {"TCategForm", [](QWidget* p) { return new TCategForm(p); }},
            {"TFloorplanForm", [](QWidget* p) { return new TFloorplanForm(p); }},
            {"TFloorplanPropsForm", [](QWidget* p) { return new TFloorplanPropsForm(p); }},
            {"TAuthorisationsForm",
             [](QWidget* p) { return new TAuthorisationsForm(currentUserID(), QByteArray(), p); }},
            {"TConcatCellsForm", [](QWidget* p) { return new TConcatCellsForm(p); }},
            {"TImportForm", [](QWidget* p) { return new TImportForm(p); }},
            {"TImportPlanDefForm", [](QWidget* p) { return new TImportPlanDefForm(p); }},
            {"TBookingForm", [](QWidget* p) { return new TBookingForm(p); }},
            {"TImportPlanForm", [](QWidget* p) { return new TImportPlanForm(p); }},
            {"TPlanForm", [](QWidget* p) { return new TPlanForm(p); }},
        };
    }
    EveryFormWindow(const EveryFormWindow&) = delete;
    EveryFormWindow& operator=(const EveryFormWindow&) = delete;

    const std::vector<FormWindow>& forms() const { return m_forms; }

private:
    // The special functions' returns do nothing here.
    struct NoReturns final : TKeyReturnService {
        bool returnKeyCopies(int64_t, const QString&) override { return false; }
        bool returnAllKeysOfPerson(int64_t, const QString&) override { return false; }
        int32_t returnHolderEntriesOfKey(int64_t, const QString&) override { return 0; }
    } m_noReturns;
    TCylindersCardService m_cylinders;
    TInstallOptions m_install;
    std::vector<FormWindow> m_forms;
};

// A dialog of the program that stands in a window frame inside the main window.
struct FrameDialog {
    const char* name;
    std::function<TContentFrame*()> make;
};

// The dialogs of the window frames, made with a door of the database where they show a record.
// The print dialog is made by its own function (createPrintSelectWindow) and is not here.
class EveryFrameDialog {
public:
    explicit EveryFrameDialog(int64_t door) {
        m_order.transType = tmIssue;
        m_frames = {
            {"TDataFoldersFrame", [] { return new TDataFoldersFrame; }},
            // With its values, as the menu opens it: the folder paths make a page wide.
            {"TSettingsFrame",
             [] {
                 auto* settings = new TSettingsFrame;
                 settings->loadSettings(false);
                 return settings;
             }},
            {"TMandantFrame", [] { return new TMandantFrame; }},
            {"TKeySystemsFrame", [] { return new TKeySystemsFrame; }},
            {"TTabWordingFrame", [] { return new TTabWordingFrame(rcKey, QStringLiteral("de")); }},
            {"TKeysAndHoldersFrame", [] { return new TKeysAndHoldersFrame; }},
            {"TRelationsFrame", [] { return new TRelationsFrame; }},
            {"TChangeLogFrame", [] { return new TChangeLogFrame; }},
            {"TDemoDataFrame", [] { return new TDemoDataFrame; }},
            {"TTextContentFrame", [] { return new TTextContentFrame; }},
            {"TExtraDbLinkFrame", [] { return new TExtraDbLinkFrame; }},
            {"TOnlyThisHouseFrame", [] { return new TOnlyThisHouseFrame; }},
            {"TPrintFieldsFrame", [] { return new TPrintFieldsFrame; }},
            {"THandoverProtocolFieldsFrame", [] { return new THandoverProtocolFieldsFrame; }},
            {"TLinkedFilesFrame", [door] { return new TLinkedFilesFrame(mainDB(), door); }},
            {"TMsgDlgFrame", [] { return new TMsgDlgFrame; }},
            {"TAfterPDFFrame", [this] { return new TAfterPDFFrame(m_order); }},
            {"TPrintTemplatesFrame", [] { return new TPrintTemplatesFrame; }},
            {"THtmlEditorFrame", [this] { return new THtmlEditorFrame(m_order); }},
        };
    }
    EveryFrameDialog(const EveryFrameDialog&) = delete;
    EveryFrameDialog& operator=(const EveryFrameDialog&) = delete;

    const std::vector<FrameDialog>& frames() const { return m_frames; }
    // The order the print dialog and the dialogs after a printout are made for: an issue.
    TPrintOrder& order() { return m_order; }

private:
    TPrintOrder m_order;
    std::vector<FrameDialog> m_frames;
};

// The names of the classes the headers under src/ declare as derived from `base`.
inline std::set<QString> classesDerivedFrom(const QString& base) {
    const QRegularExpression pattern(
        QStringLiteral(R"(class\s+(T\w+)\s+(?:final\s+)?:\s*public\s+%1\b)").arg(base));
    std::set<QString> found;
    QDirIterator it(sourceRootDir() + QStringLiteral("/src/"), {QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (auto m = pattern.globalMatch(text); m.hasNext();) found.insert(m.next().captured(1));
    }
    return found;
}

// The dialog classes of the window frames the sources declare: the content frames, without the
// frame itself, the analysis lists' base and the help page (a page of the main window).
inline std::set<QString> frameDialogClasses() {
    std::set<QString> found;
    for (const char* base : {"TContentFrame", "TAnalysisListFrame", "TPrintFieldsFrame"})
        found.merge(classesDerivedFrom(QString::fromLatin1(base)));
    for (const char* notOne : {"TWindowFrame", "TAnalysisListFrame", "TFrameHelp"})
        found.erase(QString::fromLatin1(notOne));
    return found;
}

} // namespace clavora::test
