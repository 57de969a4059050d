#pragma once

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>

// What the system information shows: operating system, memory, user and the program's folders, as pairs
// of caption and value.
QList<QPair<QString, QString>> SystemInfoLines();

// The system information dialog of the help menu.
class TFmSysInfo : public QDialog {
    Q_OBJECT
public:
    explicit TFmSysInfo(QWidget* parent = nullptr);
};
