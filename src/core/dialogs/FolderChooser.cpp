#include "core/dialogs/FolderChooser.h"

#include <QApplication>
#include <QFileDialog>
#include <QStandardPaths>

namespace {

FolderChooser& Chooser() {
    static FolderChooser chooser;
    return chooser;
}

} // namespace

bool SelectFolder(const QString& caption, QString& folder) {
    const QString start =
        folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) : folder;
    QString chosen;
    if (Chooser())
        chosen = Chooser()(caption, start);
    else
        chosen = QFileDialog::getExistingDirectory(QApplication::activeWindow(), caption, start);
    if (chosen.isEmpty())
        return false;
    while (chosen.size() > 1 && chosen.endsWith('/'))
        chosen.chop(1);
    folder = chosen;
    return true;
}

FolderChooser SetFolderChooser(FolderChooser chooser) {
    FolderChooser previous = std::move(Chooser());
    Chooser() = std::move(chooser);
    return previous;
}
