#pragma once

#include "platform/base/Money.h"
#include "vat/C_USTComp.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// What the files of the VAT advance return (U30) and of the recapitulative statement (U13) share: the
// tax number and identification they carry, their file names, the common head of the XML upload files,
// the input-tax check on acquisitions and the saving of a file as one whole.

// Who sends which period, and where the file goes.
struct UploadInput {
    int year = 0;
    int fromMonth = 0;
    int toMonth = 0;
    QString clientNr;
    QString firma;
    QString fiNr; // tax-office number
    QString stNr; // tax number as stored
    bool useAdvisorCode = false;
    QString advisorCode;
    QDateTime created; // date and time the file states
    QString path;      // full path of the file
};

// How the tax number enters the nine-digit "FASTNR" after the two digits of the tax office.
enum class StNrStyle {
    WithoutSlash, // "/" removed, padded with "0" to 7 characters
    AsStored,     // as stored ("123/4567"), padded with "0" to 8 characters
};

// The nine-digit tax number of the upload files from the tax-office number and the stored tax number.
// Raises "Keine oder ungültige Finanzamt-Nummer" for a missing or invalid office number and "Keine oder
// ungültige Steuernummer vorhanden" when the parts are too long to fit or do not give nine digits with the
// right check digit (a longer number is never cut to fit).
QString BuildFastNr(const QString& fiNr, const QString& stNr, StNrStyle style);

// The identification of the sender: the advisor's code when it is to be used, else the tax number.
// Raises "Keine oder ungültige Kennung vorhanden" unless it is nine digits with the right check digit.
QString BuildIdentification(const QString& fastNr, bool useAdvisorCode, const QString& advisorCode);

// The firm as it goes into an upload file's name: its first 12 characters with everything but letters,
// digits, umlauts, ".", "_" and "-" turned into "_", so no name can leave the folder or need quoting.
QString UploadFirmPart(const QString& firma);

// "<prefix>_<client>_<firm>_<yyyy>-<mm>.xml" with the last month of the period.
QString UploadFileName(const QString& prefix, const QString& clientNr, const QString& firma, int year,
                       int lastMonth);

// Deletes this client's earlier upload files of the kind ("<prefix>_<client>_*.xml") in the folder; the
// files of other clients and of other programs stay. Each file that stays is reported.
void DeleteOldUploadFiles(const QString& folder, const QString& prefix, const QString& clientNr);

// Text for an XML element: "&", "<", ">" and '"' as entities.
QString XmlText(const QString& text);

// The lines of an upload file up to and including the open tag of its one return ("ERKLAERUNG art=...").
QStringList UploadHeadLines(const QString& identification, const QDateTime& created, const QString& art);
// The general data of the return: kind, period and tax number.
QStringList UploadGeneralLines(const QString& art, int year, int fromMonth, int toMonth,
                               const QString& fastNr);
// The lines that close the return and the file.
QStringList UploadTailLines();

// Refuses a return whose non-zero form code (slots 0 to 99, 124 and 125) is not among the codes a file
// carries: "Die Kennzahl %s (%.2n) kann für diesen Zeitraum nicht übermittelt werden.". No amount is
// ever left out without a word.
void RefuseCodesWithoutElement(const TKZArray& kz, const QList<int>& carried);

// Rounds the input tax of acquisitions (slot 65) to cents; when it exceeds the acquisition tax (slot 100)
// by less than 0.02 it becomes the acquisition tax. Raises "Vorsteuer ist größer als Erwerbsteuer
// (Vorsteuer %.2n - Erwerbsteuer %.2n)" when it still exceeds it.
void AdjustAcquisitionInputTax(TKZArray& kz);

// The amount payable (negative: a credit) when the user has entered the amounts of codes 090 and 067: the
// computed payable already holds the computed 067 (a negative input-tax total), so that is taken out and
// the entered amount, with its sign, goes in. It equals what the files declare. The dialog prefills code
// 067 with slot 67 as it stands (negative), so the payable shown starts as the computed one.
Money UvaPayable(const TKZArray& kz, Money kz090, Money kz067);

// Writes the lines, each ended by CR LF, in the Windows code page into a temporary file beside the path
// and renames it over the path when complete: the file is there whole or not at all. Raises
// "Datei '%s' konnte nicht geschrieben werden" when it cannot be written.
void SaveLinesWhole(const QString& path, const QStringList& lines);
// Writes the bytes as they stand, whole or not at all, as SaveLinesWhole does.
void SaveBytesWhole(const QString& path, const QByteArray& bytes);
