/*
 * Small helpers for message boxes, focus, labels and scaling stand alone here, while SelectFolder
 * and SetFolderChooser share one static chooser that replaces the Qt folder dialog for as long as
 * it is not empty.
 */
#include "core/dialogs/DialogUtils.h"

#include "platform/base/AppException.h"
#include "platform/ui/MessageService.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QStandardPaths>
#include <cmath>

namespace {

constexpr int kDesignDpi = 96;

FolderChooser& Chooser() {
    static FolderChooser chooser;
    return chooser;
}

} // namespace

void ShowError(const QString& text) {
    if (!text.isEmpty())
        ui::ShowErrorBox(text);
}

void ShowInfo(const QString& text) {
    if (!text.isEmpty())
        ui::ShowInfoBox(text);
}

void ShowNotAvailable(const QString& caption) {
    ui::ShowInfoBox(QStringLiteral("Diese Funktion ist noch nicht verfügbar."),
                    QString(caption).remove(u'&'));
}

bool SelectFolder(const QString& caption, QString& folder) {
    const QString start =
        folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) : folder;
    QString chosen;
    if (Chooser())
        chosen = Chooser()(caption, start);
    else
        chosen = QFileDialog::getExistingDirectory(QApplication::activeWindow(), caption, start);
    // A cancelled choice leaves the caller's folder as it was.
    if (chosen.isEmpty())
        return false;
    // Stops at one character so the root "/" survives; "/home/x/" becomes "/home/x".
    while (chosen.size() > 1 && chosen.endsWith('/'))
        chosen.chop(1);
    folder = chosen;
    return true;
}

FolderChooser SetFolderChooser(FolderChooser chooser) {
    // Moved out first, since the next line overwrites the slot.
    FolderChooser previous = std::move(Chooser());
    Chooser() = std::move(chooser);
    return previous;
}

void SafeSetFocus(QWidget* control) {
    if (control && control->isEnabled() && control->isVisible())
        control->setFocus();
}

void SetLabelVisible(QLabel* label, bool visible) {
    if (!label || !label->buddy())
        RaiseError("Kein 'FocusControl' vorhanden");
    label->setVisible(visible);
    label->buddy()->setVisible(visible);
}

int ScaleDpi(int pixels) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return pixels;
    const int dpi = static_cast<int>(std::lround(screen->logicalDotsPerInch()));
    // Multiplying before dividing, in 64 bits, keeps the fraction until the end and avoids
    // overflow: 19 pixels at 120 dpi give 2280 / 96 = 23.
    return static_cast<int>(static_cast<qint64>(pixels) * dpi / kDesignDpi);
}
