// Shows the print-or-export dialog or the after-PDF dialog over a window so that a screenshot
// can be taken under a virtual display, in a language and a zoom step:
//   print_dialogs_screenshot <select|selectpad|after|aftertemp> <language file> <de|en> <font size>
// (selectpad: with a signature pad's program set up, so that the signing boxes show)
// Ends by itself after a few seconds.
#include "foundation/LngUnit.h"
#include "output/AfterPdfUnit.h"
#include "output/PrintSelectUnit.h"
#include "output/PrintSettingsUnit.h"
#include "output/SignPadUnit.h"
#include "output/TableUnit.h"
#include "platform/Registry.h"
#include "shell/BasicsWinUnit.h"
#include "shell/WidgetPresenter.h"
#include "shell/ContentFormUnit.h"
#include "shell/WindowFrameUnit.h"
#include "shell/ZoomUnit.h"

#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTimer>
#include <optional>

using namespace clavora;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 5) return 2;
    installShellSeams();
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const bool english = QString::fromLocal8Bit(argv[3]) == QLatin1String("en");
    if (!LoadLngFile(GlobalLngEnv(), QString::fromLocal8Bit(argv[2]))) return 3;
    GlobalLngEnv()->setLanguage(english ? kLangEnglish : kLangGerman, english ? kLangEnglish : kLangGerman);

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Clavora"));
    for (const char* m : {"Datei", "Bearbeiten", "Ansicht", "Hilfe"})
        window.menuBar()->addMenu(QString::fromUtf8(m));
    auto* form = new TContentForm;
    window.setCentralWidget(form);
    auto* list = new QListWidget(form);
    list->setGeometry(20, 20, 300, 500);
    for (int i = 1; i <= 20; ++i) list->addItem(QStringLiteral("Gebäude %1 – Verwaltung Nord").arg(i));
    window.resize(1200, 800);
    window.show();
    gZoomer().initFromForm(&window);
    gZoomer().setZoomFontSize(QString::fromLocal8Bit(argv[4]).toInt(), true);

    QTemporaryDir dir;
    std::optional<platform::ScopedRegistryFiles> registry;
    if (mode == QLatin1String("selectpad")) {
        registry.emplace(platform::RegistryFiles{dir.filePath(QStringLiteral("user.ini")),
                                                 dir.filePath(QStringLiteral("machine.ini")), true});
        platform::Registry reg(platform::RegistryHive::LocalMachine);
        if (reg.openKey(QStringLiteral("SOFTWARE\\signotec\\signoSign2"), true))
            (void)reg.writeString(QString(), QCoreApplication::applicationFilePath());
        forgetSignPadPrograms();
    }
    TTable table;
    TTableRow* head = table.addRow();
    head->rowKind = rkHeader;
    for (const char* c : {"Gebäude", "Straße", "Ort", "Etagen", "Türen", "Bemerkung"})
        head->setCellText(head->Count(), c);
    head->captionsToCols(table.cols());
    TPrintOrder order;
    order.transType = 10;
    QTimer::singleShot(300, [&] {
        if (mode.startsWith(QLatin1String("select"))) {
            TPrintSelectFrame* frame = nullptr;
            TWindowFrame* w = createPrintSelectWindow(form, order, true, &frame);
            frame->addWhatOption(QStringLiteral("alle Gebäude der Liste"), 1, true, true, true);
            frame->addWhatOption(QStringLiteral("nur das gezeigte Gebäude"), 2, true, false, false);
            frame->setColumns(&table.cols());
            frame->fillTemplateCombo(0);
            frame->LandscapeCheck->setChecked(true);
            w->showModal(frame->PdfRadio);
            return;
        }
        order.pdfIsTemporary = mode == QLatin1String("aftertemp");
        order.transType = order.pdfIsTemporary ? 4 : 10;
        order.pdfFile =
            dir.filePath(QStringLiteral("2026-03-14 10.00 #0042 {0F8FAD5B-D9CB-469F-A165-70867728950E}.pdf"));
        QFile f(order.pdfFile);
        if (f.open(QIODevice::WriteOnly)) f.write("%PDF-1.4\n");
        f.close();
        afterPdfOutput(order, form);
    });
    QTimer::singleShot(6000, [] {
        requestProgramEnd();
        QApplication::quit();
    });
    return app.exec();
}
