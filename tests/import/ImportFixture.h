#pragma once
// A client database with a journal (the booking fixture's key "K1" in "Schrank A", persons
// Meier and Huber) and the shipped field definitions.
#include "domain/ListFieldsUnit.h"
#include "foundation/ParamsUnit.h"
#include "handover/BookingFixture.h"
#include "import/ImportRunUnit.h"
#include "support/TestPaths.h"

#include <QFile>

namespace clavora::test {

// The field definitions of the shipped table, as the program loads them.
inline void loadShippedFieldDefinitions() {
    QFile f(sourceRootDir() + QStringLiteral("/System/Fields.csv"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    fieldDefinitions().clear();
    ASSERT_EQ(fieldDefinitions().parse(fieldsTextToUtf8(f.readAll())), TFieldsParse::ok);
}

class ImportFixture : public BookingFixture {
protected:
    void SetUp() override {
        BookingFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(loadShippedFieldDefinitions());
    }
    void TearDown() override {
        resetFieldDefinitions();
        BookingFixture::TearDown();
    }

    // A setup of the content with the columns (field IDs, ";"-separated) over the lines (cells
    // separated by "|"), the first line a heading.
    static TImportSetup tableSetup(int content, const char* ids, std::initializer_list<const char*> lines) {
        TImportSetup s;
        s.contentClass = content;
        s.columns = columnsFromIds(QString::fromLatin1(ids));
        for (const char* l : lines) s.lines.append(QString::fromUtf8(l).split(u'|'));
        s.headlines = true;
        return s;
    }
    int64_t findByName(int cls, const QString& name) {
        TItemList all;
        db().fillActiveItemsOfClass(cls, all);
        for (const int64_t id : all)
            if (db().getItemFieldW(id, "n") == name) return id;
        return 0;
    }
    // The journal lines of the year, each as its comma-text items.
    std::vector<QByteArrayList> journalOf(int year) const {
        TStringList lines;
        findHistoryLines(0, 0, QByteArray::number(year), &lines);
        std::vector<QByteArrayList> out;
        for (int i = 0; i < lines.count(); ++i)
            if (lines.get(i).startsWith("a=")) out.push_back(commaTextToFields(toUtf8(lines.getTagged(i))));
        return out;
    }
    // Dates in the table are read day first, as in a German workstation.
    ScopedDateFormat m_dates{QStringLiteral("dd.MM.yyyy")};

    int32_t countActive(int cls) {
        TItemList all;
        db().fillActiveItemsOfClass(cls, all);
        return all.count();
    }
};

} // namespace clavora::test
