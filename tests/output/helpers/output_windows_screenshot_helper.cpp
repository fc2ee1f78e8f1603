// Shows the print template editor or the linked-files window over a main window for a
// screenshot under a virtual display, with a database in a given folder:
//   output_windows_screenshot_helper <editor|word|files|templates|search> <de|en> <zoom font size> <folder> <language file>
// Ends by itself after a few seconds.
#include "database/ItemLockUnit.h"
#include "domain/UnitCV100Globals.h"
#include "foundation/LngUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "output/HtmlEditorFrameUnit.h"
#include "output/LinkedFilesFrameUnit.h"
#include "output/PrintTemplatesFrameUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/SeekUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/WidgetPresenter.h"
#include "shell/ZoomUnit.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>

using namespace clavora;

// Returns 2 when arguments are missing and 3 when the database does not open, otherwise the result
// of the event loop. A mode that matches none of the branches below opens the editor with a new
// order.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 6) return 2;
    installShellSeams();
    const QString mode = QString::fromLocal8Bit(argv[1]);
    // Anything other than "en" selects German.
    const uint8_t lang = QString::fromLocal8Bit(argv[2]) == QLatin1String("en") ? kLangEnglish : kLangGerman;
    const int zoom = QString::fromLocal8Bit(argv[3]).toInt();
    const QString folder = QString::fromLocal8Bit(argv[4]);
    LoadLngFile(GlobalLngEnv(), QString::fromLocal8Bit(argv[5]));
    GlobalLngEnv()->setLanguage(lang, kLangEnglish);
    setStationName("SHOT@HOST");
    // The data path carries a trailing slash, while openDB takes the folder without one.
    PgmSet().DataPath = folder + u'/';
    if (!mainDB().openDB(folder, QStringLiteral("Data"), "Clavora")) return 3;

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Clavora"));
    for (const char* m : {"Datei", "Bearbeiten", "Ansicht", "Hilfe"}) window.menuBar()->addMenu(QString::fromUtf8(m));
    // The main window takes ownership of the form as its central widget, so it is not deleted
    // here.
    auto* form = new TContentForm;
    window.setCentralWidget(form);
    window.resize(1500, 950);
    window.show();
    gZoomer().initFromForm(&window);
    gZoomer().setZoomFontSize(zoom, true);

    TPrintOrder order;
    order.orderKind = 4;
    order.transType = 2;
    // Runs once the event loop has started, when the main window is already shown. Capturing by
    // reference is fine because order, mode and folder live in main until exec() returns.
    QTimer::singleShot(300, [&] {
        if (mode == QLatin1String("files")) {
            const int64_t key = mainDB().newItem(4);
            mainDB().setItemField(key, "n", "Schlüssel 4711");
            mainDB().releaseCurrentItem();
            const QString docs = folder + QStringLiteral("/Documents/2026 attached files");
            // mkpath also creates missing parent folders and succeeds when the folder exists, so
            // the helper can run again on the same data.
            QDir().mkpath(docs);
            QDir().mkpath(folder + QStringLiteral("/Scans"));
            const struct {
                QString path;
                // The list mixes files inside the data folder with one in /tmp, so the window
                // shows both kinds of path.
                const char* entry;
            } files[] = {{docs + QStringLiteral("/Leihvertrag Müller.pdf"), "Leihvertrag"},
                         {folder + QStringLiteral("/Scans/Quittung 2026-11-30.pdf"), "Quittung Ausgabe"},
                         {QStringLiteral("/tmp/Schaden Foto 1.jpg"), "Foto vom Schaden"}};
            for (const auto& f : files) {
                QFile out(f.path);
                if (out.open(QIODevice::WriteOnly)) out.write("x");
                // Closed before describeFile looks at the file, so that the written byte is on
                // disk by then. A file that cannot be described is left out of the list.
                out.close();
                if (auto d = describeFile(f.path))
                    (void)addLinkedFile(mainDB(), key, *d, QString(), QString::fromUtf8(f.entry), false);
            }
            showLinkedFilesFrame(form, mainDB(), key, QString());
            return;
        }
        if (mode == QLatin1String("search")) {
            const struct {
                int cls;
                const char* name;
            } records[] = {{2, "Haus Nord"}, {2, "Haus S\u00FCd"}, {3, "Haupteingang Haus Nord"}};
            // Each record is filled and released before the next one is created.
            for (const auto& r : records) {
                const int64_t id = mainDB().newItem(r.cls);
                mainDB().setItemField(id, "n", r.name);
                mainDB().releaseCurrentItem();
            }
            auto* find = new TFindForm(&window);
            find->prepareShow();
            find->show();
            // The text must be in the box before the click handler is called directly, because the
            // handler starts the search for it.
            find->SeekCombo->setEditText(QStringLiteral("haus"));
            find->SeekBtnClick();
            return;
        }
        if (mode == QLatin1String("templates")) {
            TTemplateSolutionRec rec;
            // Sets up the record first, and the name is assigned afterwards so that it is not
            // overwritten; the same order holds for the Word template below.
            initTemplateRec(rec, 4, tmReturn);
            rec.name = QStringLiteral("Rücknahme mit Unterschrift");
            (void)storeTemplateRec(rec);
            showPrintTemplates(form);
            return;
        }
        if (mode == QLatin1String("word")) {
            TTemplateSolutionRec rec;
            initTemplateRec(rec, 4, 2);
            rec.name = QStringLiteral("Ausgabe mit Word");
            rec.useWord = QStringLiteral("1");
            rec.wordFileName = QStringLiteral("/tmp/Vorlage Ausgabe.docx");
            // Creates a one-byte file so that the path in the template leads to something that
            // exists; it is not a real document.
            QFile out(rec.wordFileName);
            if (out.open(QIODevice::WriteOnly)) out.write("x");
            out.close();
            (void)storeTemplateRec(rec);
            // Called after the record was stored, since the editor gets only its id and not the
            // record.
            showHtmlEditor(form, rec.id, order, QStringLiteral("Ausgabe"));
            return;
        }
        showHtmlEditor(form, 0, order, QStringLiteral("Ausgabe"));
    });
    // Counted from here like the 300 ms above, which leaves the window about 6.7 seconds on
    // display for the screenshot.
    QTimer::singleShot(7000, [] {
        requestProgramEnd();
        QApplication::quit();
    });
    // Both timers fire only inside this loop.
    return app.exec();
}
