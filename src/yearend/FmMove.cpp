#include "yearend/FmMove.h"

#include "core/model/ClientYearTables.h"
#include "core/model/OlderUtils.h"
#include "core/model/RestoreJournal.h"
#include "core/model/SqlHelpers.h"
#include "platform/base/AppException.h"
#include "platform/db/DbfFile.h"
#include "platform/system/PathLookup.h"
#include "platform/ui/MessageService.h"
#include "yearend/ClientFiles.h"
#include "yearend/YearEndForm.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <cerrno>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

const char* const kMaster = "EAFSTAXY.DBF";

// The base names (upper case, without extension) of the client's files that move.
bool IsClientBase(const QString& base, const QString& fnr) {
    const QRegularExpression re(QStringLiteral("^(DAT%1|[AF]%1[XY][0-9]{2}[A-Z0-9_]|[AF]%1[AO][ZB][VU]W)$")
                                    .arg(QRegularExpression::escape(fnr)),
                                QRegularExpression::CaseInsensitiveOption);
    return re.match(base).hasMatch();
}

QString NewName(const QString& name, const QString& oldFnr, const QString& newFnr) {
    // The number stands after "DAT" or after the program letter.
    const int at = name.startsWith(QLatin1String("DAT"), Qt::CaseInsensitive) ? 3 : 1;
    Q_ASSERT(name.mid(at, 3) == oldFnr);
    return name.left(at) + newFnr + name.mid(at + 3);
}

// Puts the file under its new name as a second link; across file systems it is copied and compared.
void LinkOrCopy(const QString& from, const QString& to) {
    if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return;
    if (errno != EXDEV && errno != EPERM && errno != EOPNOTSUPP)
        throw AppException(QStringLiteral("Die Datei %1 kann nicht verschoben werden\r\n%2")
                               .arg(QDir::toNativeSeparators(from), db::SystemErrorText(errno)));
    CopyFileChecked(from, to);
}

} // namespace

QStringList ClientFilesToMove(const QString& folder, const QString& oldFnr) {
    QStringList names;
    for (const QFileInfo& e :
         QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        if (IsClientBase(e.completeBaseName(), oldFnr))
            names << e.fileName();
    return names;
}

void MoveClientFiles(const QString& dataFolder, const QString& oldFnr, const QString& newFnr) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]{3}$"));
    if (!digits.match(newFnr).hasMatch() || newFnr == QLatin1String("000") ||
        !digits.match(oldFnr).hasMatch())
        throw AppException(QStringLiteral("Ungültige Mandantennummer"), ErrorKind::InvalidInput);
    const QString data = TrimSlash(sys::FindPathNoCase(dataFolder));
    const QString from = TrimSlash(sys::FindPathNoCase(data + oldFnr));
    const QString to = data + newFnr + QLatin1Char('/');
    if (!ClientFilesToMove(to, newFnr).isEmpty())
        throw AppException(QStringLiteral("Im Verzeichnis %1 liegen schon Dateien des Mandanten %2")
                               .arg(QDir::toNativeSeparators(to), newFnr),
                           ErrorKind::InUse);
    RollForwardRestores(from); // a year half restored moves whole
    const QStringList names = ClientFilesToMove(from, oldFnr);
    // Nobody may have a table open while it moves.
    std::vector<std::unique_ptr<db::DbfFile>> held;
    for (const QString& name : names)
        if (IsClientYearFile(name) || IsAssetYearFile(name))
            held.push_back(db::DbfFile::Open(from + name, db::OpenMode::Exclusive));
    // The new folder is made complete under a private name and then renamed into place, so that a move
    // killed at any moment leaves the client whole under its old number (the row still names it) or whole
    // under the new one.
    if (QFileInfo(to).isDir() && !QDir(to).isEmpty())
        throw AppException(
            QStringLiteral("Das Verzeichnis %1 ist nicht leer").arg(QDir::toNativeSeparators(to)),
            ErrorKind::InUse);
    const QString stage = data + QStringLiteral(".") + newFnr + QStringLiteral(".move~/");
    QDir(stage).removeRecursively();
    if (!QDir().mkpath(stage))
        throw AppException(QStringLiteral("Das Verzeichnis %1 kann nicht angelegt werden")
                               .arg(QDir::toNativeSeparators(to)));
    bool placed = false;
    try {
        for (const QString& name : names) {
            LinkOrCopy(from + name, stage + NewName(name, oldFnr, newFnr));
            FileStepDone(11);
        }
        SyncFolder(stage);
        QDir().rmdir(to);
        if (::rename(QFile::encodeName(stage).constData(), QFile::encodeName(to).constData()) != 0)
            throw AppException(QStringLiteral("Das Verzeichnis %1 kann nicht angelegt werden\r\n%2")
                                   .arg(QDir::toNativeSeparators(to), db::SystemErrorText(errno)));
        placed = true;
        SyncFolder(data);
        FileStepDone(12);
        const QString master = sys::FindPathNoCase(data + QLatin1String(kMaster));
        if (SqlUpdateFile(master, QStringLiteral("fnr = %1").arg(SqlQuote(newFnr)),
                          QStringLiteral("(fnr = %1)").arg(SqlQuote(oldFnr))) < 1)
            throw AppException(
                QStringLiteral("Der Mandant %1 ist im Mandantenstamm nicht vorhanden").arg(oldFnr));
        FileStepDone(13);
    } catch (const AppException& e) {
        QDir(placed ? to : stage).removeRecursively();
        throw AppException(QStringLiteral("Der Mandant wurde nicht verschoben\r\n%1").arg(e.message()),
                           e.kind());
    }
    // The row names the new number: the old files go.
    for (const QString& name : names) {
        QFile::remove(from + name);
        FileStepDone(14);
    }
    SyncFolder(from);
    held.clear();
    for (const QString& name : names)
        if (name.endsWith(QLatin1String(".DBF"), Qt::CaseInsensitive) &&
            (IsClientYearFile(name) || IsAssetYearFile(name)))
            DeleteIndexTags(to + NewName(name, oldFnr, newFnr));
}

TFmMove::TFmMove(const QString& dataFolder, const QString& oldFnr, const QString& clientText, QWidget* parent)
    : QDialog(parent), dataFolder_(TrimSlash(dataFolder)), oldFnr_(oldFnr) {
    setObjectName(QStringLiteral("FmMove"));
    setWindowTitle(QStringLiteral("Verschieben"));
    SetDialogBorder(*this);
    PnFNr = MakeYearPanel(clientText, this);
    auto* prompt = new QLabel(QStringLiteral("Neue Mandantennummer eingeben"), this);
    PnFNrOld = new QLabel(oldFnr, this);
    PnFNrOld->setObjectName(QStringLiteral("PnFNrOld"));
    PnFNrOld->setFrameShape(QFrame::Panel);
    PnFNrOld->setFrameShadow(QFrame::Sunken);
    EdFNrNew = new QLineEdit(this);
    EdFNrNew->setObjectName(QStringLiteral("EdFNrNew"));
    EdFNrNew->setInputMask(QStringLiteral("000;_"));
    EdFNrNew->setToolTip(QStringLiteral("Neue Mandantennummer (z.B.: 005) "));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->hide();
    BnOk = new QPushButton(QStringLiteral("&Ok"), this);
    BnOk->setObjectName(QStringLiteral("BnOk"));
    BnOk->setDefault(true);
    BnOk->setEnabled(false);
    BnCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    BnCancel->setObjectName(QStringLiteral("BnCancel"));
    connect(BnOk, &QPushButton::clicked, this, [this] { BnOkClick(); });
    connect(BnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(EdFNrNew, &QLineEdit::textChanged, this, [this] {
        const QString text = EdFNrNew->text().trimmed();
        BnOk->setEnabled(text.size() == 3 && text != oldFnr_);
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PnFNr);
    layout->addWidget(prompt);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("bisherige Nummer"), this), 0, 0);
    grid->addWidget(PnFNrOld, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("neue  Nummer"), this), 1, 0);
    grid->addWidget(EdFNrNew, 1, 1);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addWidget(Label1);
    layout->addLayout(CentredButtons(BnOk, BnCancel));
    setFixedSize(kWidth, kHeight);
}

void TFmMove::BnOkClick() {
    const QString fnr = EdFNrNew->text().trimmed();
    const QString master = sys::FindPathNoCase(dataFolder_ + QLatin1String(kMaster));
    if (SqlExistsFile(master, QStringLiteral("FNR"), fnr)) {
        ui::ShowErrorBox(QStringLiteral("Mandantenummer breits vergeben."));
        EdFNrNew->clear();
        EdFNrNew->setFocus();
        return;
    }
    BnOk->hide();
    BnCancel->hide();
    Label1->setText(QDir::toNativeSeparators(dataFolder_ + oldFnr_));
    Label1->show();
    try {
        MoveClientFiles(dataFolder_, oldFnr_, fnr);
    } catch (const AppException& e) {
        BnOk->show();
        BnCancel->show();
        Label1->hide();
        ui::ShowErrorBox(e.message());
        return;
    }
    newFnr_ = fnr;
    accept();
}

QString ShowMove(QWidget* parent, const QString& dataFolder, const QString& oldFnr,
                 const QString& clientText) {
    TFmMove form(dataFolder, oldFnr, clientText, parent);
    form.exec();
    return form.NewFnr();
}
