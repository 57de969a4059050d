#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QPrinter;
class QWidget;

namespace rpt {

class Report;

// Writes the report as a compressed PDF of its pages. Throws AppException when the file cannot be written.
void ExportPdf(Report& report, const QString& path);

// The report as plain text: the texts of each page in lines by their height on the page and in columns by
// their left edge (2 mm a character); pages are separated by a form feed.
QString ReportToText(Report& report);
void ExportText(Report& report, const QString& path);

// Prints on a set-up printer; with a dialog first (Qt's print dialog). False when the user cancels.
void PrintToPrinter(Report& report, QPrinter& printer);
bool PrintWithDialog(Report& report, QWidget* parent = nullptr);

// Hands a file to the desktop's mail program. True when a mail program took it.
using MailLauncher =
    std::function<bool(const QString& attachment, const QString& subject, const QStringList& recipients)>;
// Tests put in their own; answers the launcher that was in place.
MailLauncher SetMailLauncher(MailLauncher launcher);

// Writes the report's PDF into the temp folder (named by the mail settings' attachment name, else by the
// document name) and hands it to the mail program with the report's subject and recipients. Where no mail
// program takes it, a message says where the file is. Answers the file's path.
QString SendByMail(Report& report);

// A file name made of `name` that stays inside its folder: no separators, no control characters.
QString SafeFileName(const QString& name, const QString& fallback);

} // namespace rpt
