/*
 * Collects facts about the system, the memory and the program's folders as caption and value pairs
 * and shows them in a read-only table. SystemInfoLines gathers them and the dialog takes one
 * snapshot in its constructor, so the values do not change while it is open. A memory value that
 * can't be read gives an empty cell rather than an error.
 */
#include "core/dialogs/FmSysInfo.h"

#include "core/model/DmAZU.h"
#include "core/model/PathRec.h"
#include "platform/system/Format.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QHeaderView>
#include <QPushButton>
#include <QSysInfo>
#include <QTableWidget>
#include <QVBoxLayout>

#include <pwd.h>
#include <unistd.h>

namespace {

// A value of /proc/meminfo in megabytes; empty when it cannot be read.
QString MemInfo(const QByteArray& key) {
    // A negative number is the failure mark of MemInfoKB and becomes an empty text; otherwise
    // 2097152 kB / 1024 gives 2048 MB.
    const qint64 kb = MemInfoKB(key);
    return kb < 0 ? QString() : txt::Format(QStringLiteral("%.0n MB"), {double(kb) / 1024.0});
}

} // namespace

qint64 MemInfoKB(const QByteArray& key) {
    QFile file(QStringLiteral("/proc/meminfo"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // The file is read in one go because files in /proc report a size of 0, so a loop that tests
    // for the end of the file could stop before the first line.
    for (const QByteArray& line : file.readAll().split('\n')) {
        // The colon makes the key match as a whole: "Active" finds "Active:" but not
        // "Active(anon):".
        if (!line.startsWith(key + ':'))
            continue;
        // From "MemTotal:   16384 kB" the part after the colon is simplified to "16384 kB" and
        // split, which leaves 16384 as the first part. value(0) gives an empty text for an empty
        // list, which fails the conversion and ends in -1.
        const QList<QByteArray> parts = line.mid(key.size() + 1).simplified().split(' ');
        bool ok = false;
        const qint64 kb = parts.value(0).toLongLong(&ok);
        return ok ? kb : -1;
    }
    return -1;
}

QString SystemUserName() {
    // The effective user id decides, so the name fits the rights the program runs with. The record
    // belongs to the C library and a later call may overwrite it, hence the copy into a QString.
    // USER is the fallback and may be unset, which gives an empty name.
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

QList<QPair<QString, QString>> SystemInfoLines() {
    QList<QPair<QString, QString>> lines;
    lines.append({QStringLiteral("Betriebssystem"), QSysInfo::prettyProductName()});
    lines.append({QStringLiteral("Kernel"), QSysInfo::kernelType() + u' ' + QSysInfo::kernelVersion()});
    lines.append({QStringLiteral("Prozessor"), QSysInfo::currentCpuArchitecture()});
    lines.append({QStringLiteral("Rechnername"), QSysInfo::machineHostName()});
    lines.append({QStringLiteral("Benutzer"), SystemUserName()});
    lines.append({QStringLiteral("Arbeitsspeicher gesamt"), MemInfo("MemTotal")});
    lines.append({QStringLiteral("Arbeitsspeicher frei"), MemInfo("MemAvailable")});
    lines.append({QStringLiteral("Programmversion"), GetExeVersion(QStringLiteral("%d.%d.%d.%d"))});
    lines.append({QStringLiteral("Qt-Version"), QString::fromLatin1(qVersion())});
    lines.append({QStringLiteral("Programmordner"), PathRec.ProgDir});
    // The data folder is asked for only when its module exists; until then the row stays with an
    // empty value.
    lines.append({QStringLiteral("Datenordner"), DmAZUExists() ? DmAZU().PathDat : QString()});
    lines.append({QStringLiteral("Parameterordner"), PathRec.ParamDir});
    lines.append({QStringLiteral("Listenordner"), PathRec.ListDir});
    lines.append({QStringLiteral("Formularordner"), PathRec.AcroDir});
    lines.append({QStringLiteral("Temporärer Ordner"), PathRec.TempDir});
    return lines;
}

TFmSysInfo::TFmSysInfo(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FmSysInfo"));
    setWindowTitle(QStringLiteral("Systeminformation"));
    auto* layout = new QVBoxLayout(this);
    const auto lines = SystemInfoLines();
    // The row count comes from the same list that the loop walks, so each setItem hits an existing
    // row. The table takes ownership of the items.
    auto* grid = new QTableWidget(int(lines.size()), 2, this);
    grid->setObjectName(QStringLiteral("GrInfo"));
    grid->setHorizontalHeaderLabels({QStringLiteral("Angabe"), QStringLiteral("Wert")});
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int r = 0; r < lines.size(); ++r) {
        grid->setItem(r, 0, new QTableWidgetItem(lines[r].first));
        grid->setItem(r, 1, new QTableWidgetItem(lines[r].second));
    }
    // Needs the filled rows to measure the captions; the value column stretches over what is left.
    grid->resizeColumnToContents(0);
    layout->addWidget(grid);
    auto* buttons = new QDialogButtonBox(this);
    // The reject role makes the button box emit rejected(), the one signal connected to closing
    // the dialog.
    QPushButton* close = buttons->addButton(QStringLiteral("Schließen"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("BnCls"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(560, 420);
}
