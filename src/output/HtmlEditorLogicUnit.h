#pragma once
// What the print template editor decides, without widgets: loading a template for a print
// order, reading it back from what the controls show, the checks of the HTML text and the
// margins, the state of the Word file, moving a Word file into the data folder, saving, the
// question when the window closes, the preview and deleting (which asks first).
#include "output/PrintSettingsUnit.h"
#include "output/TemplateSolutionUnit.h"

#include <QString>
#include <functional>

namespace clavora {

// What the controls show.
struct TEditorFields {
    QString name;
    bool wordMode = false;
    QString wordFile; // as shown (may begin with "*DataPath*")
    QString top, right, bottom, left;
    QString html;
    bool editorShown = true;
    int64_t changeStamp = 0;
};

// The two information lines and buttons of the Word panel.
struct TWordFileInfo {
    int label1 = 0; // phrase numbers; 0: empty
    int label2 = 0;
    bool showFolderEnabled = true;
    bool moveEnabled = false;
    bool saveDefaultEnabled = true;
};

enum class TCloseDecision { Close, CloseAndSave, Refuse };

class THtmlEditorLogic {
public:
    explicit THtmlEditorLogic(TPrintOrder& order) : m_order(order) {}

    // Loads the template (0: a new one for the print order's kind and type) and gives the
    // fields the controls start with.
    TEditorFields loadTemplate(int64_t templateItem);
    const TTemplateSolutionRec& current() const { return m_current; }
    // The next save stores a new template.
    void startNewTemplate() { m_current.id = 0; }
    TPrintOrder& printOrder() { return m_order; }

    // The template as the controls show it.
    TTemplateSolutionRec collect(const TEditorFields& fields) const;
    // Stores it when named and changed; false only when storing failed.
    bool saveIfChanged(const TTemplateSolutionRec& rec);
    bool differsFromStored(const TEditorFields& fields) const;

    // The text holds "<html", "</html>", "<body" and "</body>" (any case) and something visible.
    static bool checkHtmlStructure(const QString& html);
    // With the error message (phrase 219) when it fails.
    static bool checkHtmlStructureShown(const QString& html);
    // 0..99 is a margin; anything else is shown red.
    static bool marginValid(const QString& text);
    // The stored number: the text's value, -1 when it is none.
    static int32_t marginNumber(const QString& text);
    // An empty text becomes the default template of the print order's kind and type.
    QString htmlOrDefault(const QString& html) const;
    // The default template of a kind: its shipped HTML template, else the list page.
    static QString defaultTemplateHtml(int32_t transType);

    static TWordFileInfo wordFileInfo(const QString& fileName);
    // The Word file shown when the user switches to Word mode: the shown one when it is a full
    // path, else the form template file of the kind (with "*DataPath*" inside the data folder),
    // else the shown text.
    QString wordFileForWordMode(const QString& shown) const;
    // The folder "Datei auswählen" opens in: the shown file's folder, "*DataPath*" expanded;
    // the data folder when the field names no folder that exists.
    static QString wordFileChooserFolder(const QString& shown);
    // Moves an existing Word file into the data folder's "PrintTemplates" (copying when it
    // cannot be moved, never over an existing file); the new name with "*DataPath*", or ''
    // after the error was shown.
    static QString moveWordFileIntoDataFolder(const QString& fileName);
    // "Datei verschieben": the Word file of the fields moved into the data folder and the
    // template saved naming it there. When the save is refused the file goes back where it was,
    // so that the stored template still finds it. The file name now to show.
    QString moveWordFileAndSave(const TEditorFields& fields);
    // Copies the file over the target through a temporary file that replaces it only when
    // the whole copy was written.
    static bool copyReplacingWhole(const QString& from, const QString& to);
    // The default Word template of the order's kind: the form template of the settings when
    // one is set, else the one the program ships for the transaction type; '' when none exists.
    QString defaultWordTemplateFile() const;
    // Copies it to target (given the default's extension when its own differs); the name
    // written, or '' after the error was shown.
    QString saveDefaultWordTemplateAs(const QString& target) const;
    // The save dialog's file kind for a copy of that template: "Word (*.docx)" after its extension.
    static QString wordTemplateSaveFilter(const QString& source);

    // Closing: any close but OK (the close box, Cancel, Escape) with changes asks "Save
    // changes?": Yes turns it into an OK close that saves, No throws the changes away, Cancel
    // (and Escape) keeps the editor open. An OK close needs a name and, in HTML mode, a sound
    // HTML text.
    TCloseDecision closeQuery(int result, TEditorFields& fields);
    // Deleting asks first; true when the template is gone.
    bool deleteTemplate();
    // Runs the print order's output in preview mode with the collected template; the print
    // order's own template and mode are put back afterwards.
    bool preview(TEditorFields& fields);

private:
    TPrintOrder& m_order;
    TTemplateSolutionRec m_current;
    bool m_deleted = false; // the template was deleted: closing asks nothing
};

} // namespace clavora
