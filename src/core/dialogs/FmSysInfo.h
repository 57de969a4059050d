#pragma once

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>

// The login name of the user running the program.
QString SystemUserName();
// A value of /proc/meminfo in kilobytes ("MemTotal", "MemAvailable"); -1 when it cannot be read.
qint64 MemInfoKB(const QByteArray& key);

// What the system information shows: operating system, memory, user and the program's folders, as pairs
// of caption and value.
QList<QPair<QString, QString>> SystemInfoLines();

// The system information dialog of the help menu.
class TFmSysInfo : public QDialog {
    Q_OBJECT
public:
    explicit TFmSysInfo(QWidget* parent = nullptr);
};
