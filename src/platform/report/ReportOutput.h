#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QPrinter;
class QWidget;

namespace rpt {

class Report;

// Follows a long output page by page: called with 0 and the page count before the first page, then with the
// number of pages done after each page. While the pages are laid out their count is not known yet: then it
// is called with each page begun and a count of 0. Answers false to stop the output.
using ProgressHook = std::function<bool(int pagesDone, int pageCount)>;

// Writes the report as a compressed PDF of its pages. The pages go to a temporary file beside `path`, which
// takes the name only once complete, so a stop or an error leaves no half file. False when `progress`
// stopped it. Throws AppException when the file cannot be written.
bool ExportPdf(Report& report, const QString& path, const ProgressHook& progress = {});

// What follows a file output for the user: by default a window with the page count and "Abbrechen" that
// lives as long as the hook. Tests put in their own; answers the maker that was in place.
using ProgressMaker = std::function<ProgressHook(QWidget* parent, const QString& title)>;
ProgressMaker SetProgressMaker(ProgressMaker maker);
ProgressHook MakeProgress(QWidget* parent, const QString& title);

// Tells the user that an output file is written: "Die Datei '...' wurde geschrieben."
void ShowFileWritten(const QString& path);

// Lays out the report's pages with the progress window; when the user stops it, says so and answers false.
bool PrepareShowingProgress(Report& report, QWidget* parent = nullptr);

// The export of the PDF file with the progress window, and a message afterwards: that the file is written,
// or that the output was stopped and no file written. False when stopped.
bool ExportPdfShowingProgress(Report& report, const QString& path, QWidget* parent = nullptr);

// The report as plain text: the texts of each page in lines by their height on the page and in columns by
// their left edge (2 mm a character); pages are separated by a form feed.
QString ReportToText(Report& report);
void ExportText(Report& report, const QString& path);

// Prints on a set-up printer; with a dialog first (Qt's print dialog). False when the user cancels.
// The printer's page range and page order are kept: only the pages of the range are printed, the last one
// first where the order asks for it. A progress hook that stops it ends the print job (aborted where the
// printer can) and answers false.
bool PrintToPrinter(Report& report, QPrinter& printer, const ProgressHook& progress = {});
// With the progress window while the pages go to the printer; a stop says so.
bool PrintWithDialog(Report& report, QWidget* parent = nullptr);

// Hands a file to the desktop's mail program. True when a mail program took it.
using MailLauncher =
    std::function<bool(const QString& attachment, const QString& subject, const QStringList& recipients)>;
// Tests put in their own; answers the launcher that was in place.
MailLauncher SetMailLauncher(MailLauncher launcher);

// Writes the report's PDF into the user's own mail folder (MailAttachmentFolder; the file named by the mail
// settings' attachment name, else by the report's title), readable by the user alone, and hands it to the
// mail program with the report's subject and recipients. Where no mail program takes it, a message says
// where the file is. Answers the file's path.
QString SendByMail(Report& report);
// The folder of mail attachments: "mail" in the user's runtime folder, made with mode 0700 and owned by the
// user. Raises AppException when it cannot be made so.
QString MailAttachmentFolder();

// A file name made of `name` that stays inside its folder: no separators, no control characters.
QString SafeFileName(const QString& name, const QString& fallback);

// The file name a save dialog proposes for the report's output with `suffix` (".pdf"): the file named for
// file output, else the report's title (a slash in it separates words, not folders); with `suffix` in place
// of an extension the name has.
QString ProposedFileName(const Report& report, const QString& suffix);

} // namespace rpt
