#pragma once

#include "support/DataFolderFixture.h"
#include "support/TinyDbfReader.h"

#include "core/controls/ClrDBEdit.h"
#include "core/model/ClientYearTables.h"
#include "core/model/MandRec.h"
#include "core/model/PathRec.h"
#include "core/model/YContext.h"

#include <QDir>
#include <QJsonArray>
#include <gtest/gtest.h>

// A data folder with an empty client master table, the tax context, the lists of tax offices in the list
// folder, German number format; today is 15 June 2024.
class ManStFixture : public DataFolderFixture {
protected:
    testsupport::ScriptedMessages messages_; // made first: the set-up reports the missing help file
    testsupport::GermanFormat german_;

    void SetUp() override {
        DataFolderFixture::SetUp();
        MakeDmAZU();
        CreateYContext();
        testsupport::WriteFile(PathRec.ListDir + "Finanz0.TXT",
                               "Finanzamt Nord#01\r\nFinanzamt Mitte#02\r\n\r\nFinanzamt Ost#03\r\n");
        testsupport::WriteFile(
            PathRec.ListDir + "Finanz1.TXT",
            "01 Finanzamt Nord#AT880000000000000001\r\n02 Finanzamt Mitte#AT610000000000000002\r\n");
        start_ = int(messages_.asked().size());
    }

    QString Master() const { return DataDir() + kMandantFileName; }
    QString ClientDir(const QString& fnr) const { return DataDir() + fnr + "/"; }
    // A client row with its folder and the tables of the given years.
    void AddClient(const QString& fnr, const QString& firma, std::initializer_list<int> years,
                   const QList<QPair<QString, QVariant>>& more = {}) {
        QList<QPair<QString, QVariant>> values{{"FIRMA", firma}, {"BILAN_MON", " 1"}, {"EIN_UEB", "E"}};
        values += more;
        AddMasterRow(Master(), fnr, values);
        ASSERT_TRUE(QDir().mkpath(ClientDir(fnr)));
        for (int year : years)
            ASSERT_TRUE(CreateYearTables(ClientDir(fnr), fnr, year));
    }
    // The master table's rows as the independent reader sees them.
    QJsonArray MasterRows() const { return tinydbf::Read(Master())["records"].toArray(); }
    // Messages since the set-up.
    QStringList Texts() const { return messages_.texts().mid(start_); }

    // What the user types into a bound edit.
    static void Type(TClrDBEdit* edit, const QString& text) {
        edit->setText(text);
        edit->Binding().TryModified();
    }

    int start_ = 0;
};
