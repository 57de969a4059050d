/*
 * Asks for a folder, either with Qt's folder dialog or with an installed function that stands in
 * for it. SelectFolder chooses the start folder, calls one of the two and trims the answer. The
 * installed function lives in a single static that SetFolderChooser exchanges.
 */
#include "core/dialogs/FolderChooser.h"

#include <QApplication>
#include <QFileDialog>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

FolderChooser& Chooser() {
    static FolderChooser chooser;
    return chooser;
}

// The folder dialog itself; empty when it is cancelled.
QString RunFolderDialog(const QString& title, const QString& start) {
    QFileDialog dialog(QApplication::activeWindow(), title, start);
    dialog.setObjectName(QStringLiteral("FolderDialog"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

} // namespace

QString FolderChooserTitle(const QString& caption) {
    // Blank lines vanish below, so "A\r\n\r\n B " becomes "A B".
    static const QRegularExpression lineEnd(QStringLiteral("\\r\\n|\\r|\\n"));
    QStringList lines;
    for (const QString& line : caption.split(lineEnd)) {
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    }
    return lines.join(QLatin1Char(' '));
}

bool SelectFolder(const QString& caption, QString& folder) {
    const QString start =
        folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) : folder;
    QString chosen;
    if (Chooser())
        chosen = Chooser()(caption, start);
    else
        chosen = RunFolderDialog(FolderChooserTitle(caption), start);
    if (chosen.isEmpty())
        return false;
    // The size check keeps the root: "/home/anna//" becomes "/home/anna", but "/" stays "/".
    while (chosen.size() > 1 && chosen.endsWith('/'))
        chosen.chop(1);
    folder = chosen;
    return true;
}

FolderChooser SetFolderChooser(FolderChooser chooser) {
    // A moved-from std::function has no specified content, so the static gets its new value right
    // afterwards.
    FolderChooser previous = std::move(Chooser());
    Chooser() = std::move(chooser);
    return previous;
}
