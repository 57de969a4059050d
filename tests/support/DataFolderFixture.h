#pragma once

#include "core/model/DmAZU.h"
#include "core/model/YContext.h"
#include "platform/db/Table.h"
#include "platform/system/Clock.h"
#include "support/ProgramFixture.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>
#include <optional>

// The program installed in a temporary folder with a data folder "<tmp>/daten/AZU/" and the data module
// made on it; today is 15 June 2024. The tax context is made by the tests that need it.
class DataFolderFixture : public ProgramFixture {
protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        sys::SetToday(QDate(2024, 6, 15));
        // The data folder is found by the letters "AZU" in its path: none may stand there by chance.
        do
            root_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/datamod-XXXXXX");
        while (root_->path().toUpper().contains("AZU"));
        QDir().mkpath(DataDir());
    }
    void TearDown() override {
        FreeYContext();
        FreeDmAZU();
        sys::SetToday(std::nullopt);
        ProgramFixture::TearDown();
    }

    // A folder for the test whose path holds no "AZU".
    QString Root() const { return root_->path() + "/"; }
    QString DataDir() const { return Root() + "daten/AZU/"; }
    TDmAZU& MakeDmAZU() { return CreateDmAZUOn(DataDir()); }

private:
    std::unique_ptr<QTemporaryDir> root_;
};

// Appends a row to a client master table with its number and the given columns.
inline void AddMasterRow(const QString& masterFile, const QString& fnr,
                         const QList<QPair<QString, QVariant>>& values = {}) {
    db::Table t(masterFile);
    t.Open();
    t.Append();
    t.SetFieldValue("FNR", fnr);
    for (const auto& [name, value] : values)
        t.SetFieldValue(name, value);
    t.Post();
}

// dbfread (Debian's python3-dbfread), an independent reader of DBF files.
namespace dbfprobe {

inline std::optional<QByteArray> Run(const QStringList& args, QString* errors = nullptr) {
    QProcess p;
    p.start("/usr/bin/python3", args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (errors)
            *errors = QString::fromUtf8(p.readAllStandardError());
        return std::nullopt;
    }
    return p.readAllStandardOutput();
}

inline bool Available() {
    return Run({"-c", "import dbfread"}).has_value();
}

// The fields ([name, type, length, decimals]) and the live records of a table as dbfread sees them.
inline QJsonObject Read(const QString& path) {
    static const char* script = R"(
import sys, json, datetime, dbfread
t = dbfread.DBF(sys.argv[1], char_decode_errors='strict')
def conv(v):
    return v.isoformat() if isinstance(v, datetime.date) else v
print(json.dumps({
    'fields': [[f.name, f.type, f.length, f.decimal_count] for f in t.fields],
    'records': [{k: conv(v) for k, v in r.items()} for r in t.records],
}))
)";
    QString errors;
    const auto out = Run({"-c", script, path}, &errors);
    if (!out)
        return QJsonObject{{"error", errors}};
    return QJsonDocument::fromJson(*out).object();
}

} // namespace dbfprobe
