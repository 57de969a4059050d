/*
 * Searches folder trees for files by name and shows the finds in a dialog. AcStartExecute fills a
 * TFileSearch on its stack and runs it on the GUI thread; the walk reports back through found,
 * which adds to the list, and visiting, which also lets pending events run. Cancelling and closing
 * thus arrive in the middle of the walk and reach it through search_, where they change descend or
 * stopped for Search to notice. Arrange has to follow the constructor, which builds the widgets
 * but no layout. The remembered finds live apart from this in numbered registry values.
 */
#include "core/dialogs/FileSearch.h"

#include "core/model/OlderUtils.h"
#include "core/model/RegIni.h"
#include "platform/system/Drives.h"
#include "platform/ui/Activation.h"
#include "platform/ui/WaitCursor.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

constexpr qint64 kMasterHeaderBytes = 1536; // header of the client master table
constexpr qint64 kMasterRowBytes = 496;     // one client's row

const QColor kFindsText(255, 255, 0);
const QColor kFindsBack(0, 0, 128);

// Two digits with a leading zero: 7 gives "Search_Path_07". Reading, deleting and writing must use
// the same names.
QString RememberedName(int number) {
    return QString::asprintf("Search_Path_%.2d", number);
}

} // namespace

// --- the walk --------------------------------------------------------------------------------------------

bool TFileSearch::Matches(const QString& name) const {
    for (const QString& wanted : fileNames)
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Depth first: a folder's files come before its subfolders. The folder must end in '/', because
// paths are made by plain appending.
void TFileSearch::Search(const QString& folder) {
    if (stopped)
        return;
    const QDir dir(folder);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    QStringList subFolders;
    // The word is looked for in the whole path, so "daten" also fits "/srv/Daten/2020/". It limits
    // which files are reported, not which folders are walked.
    const bool wordFits = folderWord.isEmpty() || folder.toUpper().contains(folderWord.toUpper());
    for (const QFileInfo& entry : entries) {
        if (entry.isDir()) {
            // Links are left out because one pointing upwards would make the walk go round in
            // circles.
            if (!entry.isSymLink() && !entry.fileName().startsWith(u'.'))
                subFolders << folder + entry.fileName() + u'/';
            continue;
        }
        if (wordFits && entry.isFile() && Matches(entry.fileName()) &&
            (!executablesOnly || entry.isExecutable()) && found)
            found(folder + entry.fileName());
    }
    if (visiting)
        visiting(folder);
    // Both flags are tested again for each subfolder, since visiting may have handled a cancel or
    // close in between. With descend off the files of the current folder are already reported, and
    // the walk just unwinds.
    for (const QString& sub : subFolders) {
        if (!descend || stopped)
            return;
        // skipped is compared by exact text, so entries need the closing '/' that sub has.
        if (!skipped.contains(sub))
            Search(sub);
        if (visiting)
            visiting(folder);
    }
}

void TFileSearch::SearchDrives(const QStringList& drives) {
    for (const QString& drive : drives) {
        if (stopped)
            return;
        const QString root = drive.endsWith(u'/') ? drive : drive + u'/';
        // The drive's own mount point is where this walk starts, not a folder to leave out.
        const bool wasSkipped = skipped.remove(root);
        Search(root);
        // Put back so that the walk of an enclosing drive leaves this one out: with "/media/a/"
        // and "/" it is searched once.
        if (wasSkipped)
            skipped.insert(root);
    }
}

QSet<QString> SearchSkippedFolders() {
    QSet<QString> skipped{QStringLiteral("/proc/"), QStringLiteral("/sys/"), QStringLiteral("/dev/")};
    // Mount points and search drives are left out so that a walk stays on the drive where it
    // began.
    for (const QString& point : sys::MountPoints())
        skipped.insert(point);
    for (const QString& drive : sys::SearchDrives())
        skipped.insert(drive.endsWith(u'/') ? drive : drive + u'/');
    return skipped;
}

qint64 EstimatedClients(qint64 bytes) {
    // Whole rows only: 3024 bytes are (3024 - 1536) / 496 = 3 clients, 3023 bytes give 2. The test
    // keeps a file shorter than the header from giving a negative count.
    return bytes < kMasterHeaderBytes ? 0 : (bytes - kMasterHeaderBytes) / kMasterRowBytes;
}

QStringList ReadRememberedFinds() {
    QStringList files;
    // The list has kRememberedFinds entries, with an empty text where no value is stored.
    for (int i = 0; i < kRememberedFinds; ++i)
        files << ReadRegValue(RegCurrentUser, GetProgRegKey(), RememberedName(i), QString()).toString();
    return files;
}

void WriteRememberedFinds(const QStringList& files) {
    // The old values go first, otherwise a shorter list would leave earlier finds behind it. Files
    // beyond kRememberedFinds are dropped.
    for (int i = 0; i < kRememberedFinds; ++i)
        DeleteRegValue(RegCurrentUser, GetProgRegKey(), RememberedName(i));
    for (int i = 0; i < std::min<int>(kRememberedFinds, files.size()); ++i)
        WriteRegValue(RegCurrentUser, GetProgRegKey(), RememberedName(i), files[i]);
}

// --- the dialog ------------------------------------------------------------------------------------------

TFmSearch::TFmSearch(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint) {
    setProperty("HelpContext", 1020);
    setModal(true);
    // at the first start it may show before any window manager runs
    ui::TakeKeyboardWithoutWindowManager(*this);
    auto action = [this](const char* name, const QString& text, const QString& hint) {
        auto* a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        // The tool buttons show the caption as it stands, with its accelerator.
        a->setIconText(text);
        if (!hint.isEmpty())
            a->setToolTip(hint);
        return a;
    };
    AcTake = action("AcTake", QStringLiteral("&Datei übernehmen"), {});
    AcStart = action("AcStart", QStringLiteral("&Suche starten"), QStringLiteral(" Suchvorgang starten "));
    AcNew = action("AcNew", QStringLiteral("  &Neu anlegen  "), {});
    AcCancel = action("AcCancel", QStringLiteral("&Abbrechen"), QStringLiteral(" Suchvorgang abbrechen "));
    AcClose = action("AcClose", QStringLiteral("Schließen"), {});
    AcClose->setShortcut(Qt::Key_Escape);
    AcTake->setEnabled(false);
    AcCancel->setEnabled(false);
    connect(AcStart, &QAction::triggered, this, [this] { AcStartExecute(); });
    connect(AcCancel, &QAction::triggered, this, [this] { AcCancelExecute(); });
    connect(AcClose, &QAction::triggered, this, [this] { reject(); });

    TbTools = new QToolBar(this);
    TbTools->setObjectName(QStringLiteral("TbTools"));
    TbTools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    TbTools->setMovable(false);

    LbFiles = new QListWidget(this);
    LbFiles->setObjectName(QStringLiteral("LbFiles"));
    LbFiles->setSortingEnabled(true);
    LbFiles->setToolTip(QStringLiteral("Wähle eine Datei aus"));
    QFont bold = LbFiles->font();
    bold.setBold(true);
    LbFiles->setFont(bold);
    QPalette palette = LbFiles->palette();
    palette.setColor(QPalette::Base, kFindsBack);
    palette.setColor(QPalette::Text, kFindsText);
    LbFiles->setPalette(palette);
    LbFiles->hide();
    connect(LbFiles, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { FindClicked(item); });
    connect(LbFiles, &QListWidget::itemDoubleClicked, this, [this] {
        if (AcTake->isEnabled())
            AcTake->trigger();
    });

    StBar = new QStatusBar(this);
    StBar->setObjectName(QStringLiteral("StBar"));
    StBar->setSizeGripEnabled(false);
    PnPath = new QLabel(QStringLiteral("Suchpfad"), StBar);
    PnPath->setObjectName(QStringLiteral("PnPath"));
    // A long folder name is cut at the bar's end instead of widening the window.
    PnPath->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    StBar->addWidget(PnPath, 1);
}

void TFmSearch::Arrange(const QList<QAction*>& tools, const QList<QWidget*>& below) {
    // A null entry stands for a separator.
    for (QAction* a : tools) {
        if (a)
            TbTools->addAction(a);
        else
            TbTools->addSeparator();
    }
    // Shortcuts of the actions work anywhere in the dialog.
    addActions(TbTools->actions());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(TbTools);
    layout->addWidget(LbFiles, 1);
    layout->addStretch(0);
    for (QWidget* w : below)
        layout->addWidget(w);
    layout->addWidget(StBar);
}

QStringList TFmSearch::Finds() const {
    QStringList files;
    for (int i = 0; i < LbFiles->count(); ++i)
        files << LbFiles->item(i)->text();
    return files;
}

QString TFmSearch::SelectedFind() const {
    const QListWidgetItem* item = LbFiles->currentItem();
    // The current item can be unselected, and then nothing counts as chosen.
    return item && item->isSelected() ? item->text() : QString();
}

void TFmSearch::AddFind(const QString& file) {
    if (LbFiles->findItems(file, Qt::MatchExactly).isEmpty())
        LbFiles->addItem(file);
}

void TFmSearch::ShowList() {
    LbFiles->setVisible(LbFiles->count() > 0);
}

void TFmSearch::AcStartExecute() {
    if (!AcStart->isEnabled() || searching_)
        return;
    BeforeSearch();
    // A search runs once in the dialog's life.
    AcStart->setEnabled(false);
    AcNew->setEnabled(false);
    AcCancel->setEnabled(true);
    AcClose->setVisible(false);
    TFileSearch search;
    search.fileNames = SearchNames();
    search.folderWord = FolderWord();
    search.executablesOnly = ProgramsOnly();
    search.skipped = SearchSkippedFolders();
    search.found = [this](const QString& file) { AddFind(file); };
    search.visiting = [this](const QString& folder) {
        PnPath->setText(QDir::toNativeSeparators(folder));
        AfterFolder();
        // Without this the window would not repaint and the cancel and close actions would stay
        // dead until the end.
        QApplication::processEvents();
    };
    searching_ = true;
    // Points to a local, so it must be cleared before this method returns; cancel and done test it
    // to learn whether a walk is running.
    search_ = &search;
    {
        ui::WaitCursor wait;
        LbFiles->clear();
        search.SearchDrives(Drives());
    }
    search_ = nullptr;
    searching_ = false;
    if (search.stopped)
        return; // the dialog was closed during the search
    StBar->hide();
    AcNew->setEnabled(true);
    ShowList();
    // A single find is selected at once. FindClicked is called by hand, as itemClicked comes only
    // from the mouse.
    if (LbFiles->count() == 1) {
        LbFiles->setCurrentRow(0);
        FindClicked(LbFiles->item(0));
    }
    AcCancel->setEnabled(false);
    AcClose->setVisible(true);
}

void TFmSearch::AcCancelExecute() {
    if (!search_)
        return;
    if (LbFiles->count() == 0) {
        // Closing goes through done, which sets stopped and so ends the walk.
        reject();
        return;
    }
    // The first press lets the search finish the folders it is in, without going deeper.
    search_->descend = !search_->descend;
    AcCancel->setEnabled(search_->descend);
}

void TFmSearch::keyPressEvent(QKeyEvent* event) {
    // Escape is the key of "Schließen", which is away while a search runs.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFmSearch::done(int result) {
    // Set before the dialog closes; the walk is further up the call stack and ends at its next
    // test of the flag.
    if (search_)
        search_->stopped = true;
    QDialog::done(result);
}
