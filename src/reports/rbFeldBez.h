#pragma once

#include "reports/rbReportForm.h"

#include <QString>
#include <QStringList>

// The lines of the field descriptions of a table: every field of the file in its order, with its type and
// description ('U' bookings, 'O' accounts).
QStringList FeldBezLines(const QString& tableFile, QChar table);

// "Feldbezeichnungen": the fields of the bookings and the accounts file of the text export, so that the
// receiver of an export file can read it.
class TPFeldBez : public TrbReportForm {
    Q_OBJECT
public:
    TPFeldBez(const QString& buchFile, const QString& kontoFile, QObject* owner = nullptr);
    rpt::Report& GetReport() override { return rbFeldBez_; }

private:
    void AddPart(rpt::Section& s, const QString& caption, const QStringList& lines);

    rpt::Report rbFeldBez_;
};

// Previews the field descriptions of a bookings and an accounts table: the text export's
// "Datenstruktur ausdrucken".
void ShowFeldBez(const QString& buchFile, const QString& kontoFile, QWidget* parent);
