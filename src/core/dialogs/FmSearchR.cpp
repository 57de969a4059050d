/*
 * Lets the user pick the program that opens the PDF forms, and words the message for when there is
 * none. Two fixed name lists feed both; in the dialog the check boxes decide which list and which
 * drives the inherited search gets. Their state is read each time SearchNames or Drives is called.
 * A find is taken through AcTakeExecute, and SearchPdfReader hands on its path.
 */
#include "core/dialogs/FmSearchR.h"

#include "core/controls/WidgetHelpers.h"
#include "platform/system/Drives.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QListWidget>
#include <QToolBar>

const QStringList& PdfReaderPrograms() {
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid for callers.
    static const QStringList programs = {
        QStringLiteral("evince"),  QStringLiteral("okular"),   QStringLiteral("atril"),
        QStringLiteral("xreader"), QStringLiteral("qpdfview"), QStringLiteral("zathura"),
        QStringLiteral("mupdf"),   QStringLiteral("xpdf"),     QStringLiteral("xdg-open"),
    };
    return programs;
}

const QStringList& AcrobatReaderPrograms() {
    static const QStringList programs = {QStringLiteral("acroread")};
    return programs;
}

QString PdfReaderMissingText(const QString& registered) {
    // The readers of this platform are found by the search of the help-programs menu, which records its
    // choice in the setting; the maker's reader of the other platform is looked for in its folders.
    const QString found =
        registered.trimmed().isEmpty()
            ? QStringLiteral("Kein Programm für die PDF-Formulare eingestellt (Einstellung "
                             "\"Path_Acro\" leer)")
            : QStringLiteral("Das Programm '%1' (Einstellung \"Path_Acro\") nicht gefunden").arg(registered);
    // arg() binds to the literal before the + joins the two parts, so a "%1" within the registered
    // path is not replaced by the program names.
    return found +
           QStringLiteral(". \"Hilfsprogramme / Druckprogramm (Acrobat) suchen...\" sucht nach %1 und "
                          "stellt das gewählte ein.")
               .arg((PdfReaderPrograms() + AcrobatReaderPrograms()).join(QStringLiteral(", ")));
}

TFmSearchR::TFmSearchR(QWidget* parent) : TFmSearch(parent) {
    setObjectName(QStringLiteral("FmSearchR"));
    connect(AcTake, &QAction::triggered, this, [this] { AcTakeExecute(); });

    TbOptions = new QToolBar(this);
    TbOptions->setObjectName(QStringLiteral("TbOptions"));
    TbOptions->setMovable(false);
    ckbDriveC = new QCheckBox(QStringLiteral("nur Laufwerk C"), TbOptions);
    ckbDriveC->setObjectName(QStringLiteral("ckbDriveC"));
    ckbDriveC->setChecked(true);
    ckbAcrobat = new QCheckBox(QStringLiteral("Reader-Version ab 2021 (Acrobat)"), TbOptions);
    ckbAcrobat->setObjectName(QStringLiteral("ckbAcrobat"));
    TbOptions->addWidget(ckbDriveC);
    TbOptions->addSeparator();
    TbOptions->addWidget(ckbAcrobat);
    // The title names the programs searched, so it has to follow this box; the drive box does not
    // affect it and needs no connection.
    connect(ckbAcrobat, &QCheckBox::toggled, this, [this] { ShowCaption(); });

    Arrange({AcTake, AcStart, AcClose, AcCancel}, {});
    // The options stand below the tool bar of the actions.
    if (auto* box = qobject_cast<QBoxLayout*>(layout()))
        box->insertWidget(1, TbOptions);
    ShowCaption();
    resize(ScaleDpi(520), ScaleDpi(280));
}

QStringList TFmSearchR::SearchNames() const {
    // isVisibleTo asks whether the bar would show once the dialog does, so the answer is already
    // right in the constructor, where isVisible would still be false. With the bar hidden, the
    // Acrobat box has no effect.
    return TbOptions->isVisibleTo(this) && ckbAcrobat->isChecked() ? AcrobatReaderPrograms()
                                                                   : PdfReaderPrograms();
}

void TFmSearchR::ShowCaption() {
    setWindowTitle(QStringLiteral("Acrobat %1 suchen").arg(SearchNames().join(QStringLiteral(", "))));
}

QStringList TFmSearchR::Drives() const {
    // With an empty drive list, mid(0, 1) gives an empty list as well, so no check is needed.
    const QStringList drives = sys::SearchDrives();
    // The home folder's drive stands first: it is drive C.
    return ckbDriveC->isChecked() ? drives.mid(0, 1) : drives;
}

// FindClicked does nothing in this class, so the take action is enabled here, as soon as the list
// has an entry. Which entry is meant is settled only in AcTakeExecute, which does nothing without
// a selection.
void TFmSearchR::AfterFolder() {
    if (LbFiles->count() > 0)
        AcTake->setEnabled(true);
}

void TFmSearchR::AcTakeExecute() {
    const QString file = SelectedFind();
    if (!AcTake->isEnabled() || file.isEmpty())
        return;
    result_ = file;
    accept();
}

QString SearchPdfReader(QWidget* parent) {
    TFmSearchR dialog(parent);
    dialog.exec();
    return dialog.Result();
}
