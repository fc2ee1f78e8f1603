#include "output/WordReceiptUnit.h"

#include "output/OfficeConvertUnit.h"
#include "output/WordDocUnit.h"

#include <QFileInfo>
#include <QTemporaryDir>

namespace clavora {

TWordFillResult fillWordDocument(const TWordFillJob& job) {
    TWordFillResult result;
    const QString sourceExt = QFileInfo(job.templateFile).suffix().toLower();
    const QString targetExt = QFileInfo(job.targetFile).suffix().toLower();
    if (targetExt != QLatin1String("docx") && targetExt != QLatin1String("pdf")) {
        result.errorText = QStringLiteral("A Word document is written as .docx or .pdf: %1").arg(job.targetFile);
        return result;
    }
    QTemporaryDir work;
    if (!work.isValid()) {
        result.errorText = QStringLiteral("No temporary folder.");
        return result;
    }
    QString docx = job.templateFile;
    if (sourceExt == QLatin1String("doc") || sourceExt == QLatin1String("rtf")) {
        docx = work.filePath(QStringLiteral("template.docx"));
        const TConvertResult c = TOfficeConverter::convert(job.templateFile, docx, job.timeLimit);
        if (!c.ok) {
            result.errorText = c.errorText;
            return result;
        }
    } else if (sourceExt != QLatin1String("docx") && sourceExt != QLatin1String("dotx")) {
        result.errorText = QStringLiteral("Not a Word template: %1").arg(job.templateFile);
        return result;
    }
    TWordDocument doc;
    if (!doc.open(docx)) {
        result.errorText = doc.errorText();
        return result;
    }
    // The placeholders first become marks that no value holds, then the marks their values: a
    // value that reads like a placeholder ("#Date#" typed into a remark) stays as it was typed.
    const auto mark = [](qsizetype i) { return QChar(0xE000) + QString::number(i) + QChar(0xE001); };
    for (qsizetype i = 0; i < job.values.size(); ++i)
        result.replaced += doc.replaceText(job.values.at(i).first, mark(i));
    for (qsizetype i = 0; i < job.values.size(); ++i) {
        QString value = job.values.at(i).second;
        value.remove(QChar(0xE000)).remove(QChar(0xE001));
        (void)doc.replaceText(mark(i), value);
    }
    // A template without a place for the list ("#List#", or "#KeyTable#" pointed to it) is
    // filled all the same: the list is left out, and a marker outside the body goes.
    if (job.list && !job.listMarker.isEmpty() && !doc.insertTable(job.listMarker, job.list))
        (void)doc.replaceText(job.listMarker, QString());
    if (targetExt == QLatin1String("docx")) {
        if (!doc.saveAs(job.targetFile)) {
            result.errorText = doc.errorText();
            return result;
        }
        result.ok = true;
        return result;
    }
    const QString filled = work.filePath(QStringLiteral("filled.docx"));
    if (!doc.saveAs(filled)) {
        result.errorText = doc.errorText();
        return result;
    }
    const TConvertResult c = TOfficeConverter::convert(filled, job.targetFile, job.timeLimit);
    result.ok = c.ok;
    result.errorText = c.errorText;
    return result;
}

} // namespace clavora
