// Shows the print-or-export dialog or the after-PDF dialog over a window so that a screenshot
// can be taken under a virtual display, in a language and a zoom step:
//   print_dialogs_screenshot <select|selectpad|protocol|protocolsmall|after|aftertemp|afterword|saveword>
//                            <language file> <de|en> <font size> [picture path]
// (selectpad: with a signature pad's program set up, so that the signing boxes show; protocol:
// the loan overview's two choices, protocolsmall the same in a window of 800 x 600; afterword:
// a list written as a Word document; saveword: its "Speichern unter ..." chooser open). With a
// picture path every visible window is saved as a PNG under it (path-1.png, ...) before the end,
// so that a platform without a screen can be looked at too. Ends by itself after a few seconds.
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
#include <QPushButton>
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
    if (mode == QLatin1String("protocolsmall"))
        window.resize(800, 600);
    else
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
        if (mode.startsWith(QLatin1String("protocol"))) {
            TPrintSelectFrame* frame = nullptr;
            TWindowFrame* w = createPrintSelectWindow(form, order, true, &frame);
            frame->addWhatOption(GetLngTextFmt(224, QStringLiteral("Lindqvist, Margarete")), 1, true, false, true);
            frame->addWhatOption(GetLngText(225), 2, true, false, false);
            frame->setColumns(nullptr);
            frame->fillTemplateCombo(0);
            frame->arrangeBoxes();
            w->showModal(frame->PdfRadio);
            return;
        }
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
        const bool word = mode == QLatin1String("afterword") || mode == QLatin1String("saveword");
        order.pdfIsTemporary = mode == QLatin1String("aftertemp") || word;
        order.transType = mode == QLatin1String("aftertemp") ? 4 : 10;
        order.outputFormat = word ? 2 : 3;
        order.pdfFile = word ? dir.filePath(QStringLiteral("Geb\u00E4ude.docx"))
                             : dir.filePath(QStringLiteral("2026-03-14 10.00 #0042 {0F8FAD5B-D9CB-469F-A165-70867728950E}.pdf"));
        if (mode == QLatin1String("saveword"))
            QTimer::singleShot(1500, [] {
                for (QWidget* w : QApplication::allWidgets())
                    if (auto* b = qobject_cast<QPushButton*>(w); b && b->objectName() == QLatin1String("CopyToBtn"))
                        QMetaObject::invokeMethod(b, "click", Qt::QueuedConnection);
            });
        QFile f(order.pdfFile);
        if (f.open(QIODevice::WriteOnly)) f.write("%PDF-1.4\n");
        f.close();
        afterPdfOutput(order, form);
    });
    const QString picture = argc > 5 ? QString::fromLocal8Bit(argv[5]) : QString();
    if (!picture.isEmpty())
        QTimer::singleShot(5000, [picture] {
            int n = 0;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible()) w->grab().save(picture + QStringLiteral("-%1.png").arg(++n));
        });
    QTimer::singleShot(6000, [] {
        requestProgramEnd();
        QApplication::quit();
    });
    return app.exec();
}
