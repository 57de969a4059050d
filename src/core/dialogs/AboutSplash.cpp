/*
 * Builds and runs the borderless start-up splash and the modal about box, with their pictures
 * painted in code. Settings flow from ZARN.INI through IniText into TMakerContacts::Read, which
 * the painted logo, the download click and the about box constructor each call for themselves, so
 * no copy is shared between them. The about box fills two tabs while it is constructed and its
 * folder grid only when it is shown. The splash starts CheckNewVersion from its first show event
 * and remembers that in shown_, while dragOffset_ carries a drag from press to release.
 */
#include "core/dialogs/AboutSplash.h"

#include "core/dialogs/FmSysInfo.h"
#include "core/model/PathRec.h"
#include "core/model/RegIni.h"
#include "core/model/VersionCheck.h"
#include "platform/base/AppException.h"
#include "platform/system/Format.h"
#include "platform/system/Launcher.h"
#include "platform/system/ProgramFolders.h"
#include "platform/ui/MessageService.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTabWidget>
#include <QTableWidget>
#include <QUrl>
#include <QWindow>

namespace {

// The picture of the splash: drawn, so the installation needs no image file.
class SplashPicture : public QWidget {
public:
    explicit SplashPicture(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient sky(0, 0, 0, height());
        sky.setColorAt(0, QColor(21, 34, 68));
        sky.setColorAt(1, QColor(52, 78, 140));
        p.fillRect(rect(), sky);
        // A ledger: ruled lines and a column of figures.
        p.setPen(QPen(QColor(250, 216, 68, 90), 1));
        // The lines stop above the label that covers the bottom. At the splash's height of 128 the
        // limit is 128 - 24 = 104, so y runs 14, 26 and on to 98, which makes eight lines.
        for (int y = 14; y < height() - TAboutSplash::kLabelHeight; y += 12)
            p.drawLine(300, y, width() - 16, y);
        p.setPen(QColor(250, 216, 68));
        QFont title(QStringLiteral("Arial"));
        title.setPixelSize(24);
        title.setBold(true);
        p.setFont(title);
        p.drawText(QRect(16, 10, 300, 34), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Einnahmen/"));
        p.drawText(QRect(16, 42, 300, 34), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Ausgaben-Rechnung"));
        QFont small(QStringLiteral("Arial"));
        small.setPixelSize(12);
        p.setFont(small);
        p.setPen(Qt::white);
        p.drawText(QRect(300, 10, width() - 316, 80), Qt::AlignRight | Qt::AlignVCenter,
                   QStringLiteral("1.234,56\n-78,90\n20 % USt\n\nzarnWERK"));
    }
};

// A widget that runs `onClick` when the left mouse button is let go over it.
class ClickArea : public QLabel {
public:
    ClickArea(const QString& text, std::function<void()> onClick, QWidget* parent)
        : QLabel(text, parent), onClick_(std::move(onClick)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Qt sends the release to the widget where the button went down, even when the pointer has
    // left it by then. Testing the position lets the user cancel a click by dragging off the area
    // before letting go.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            onClick_();
    }

private:
    // Must hold a callable: the release handler calls it without a test, and an empty
    // std::function throws when called.
    std::function<void()> onClick_;
};

// The logo of the about box: the maker's name on the program's colours.
class LogoPicture : public ClickArea {
public:
    explicit LogoPicture(QWidget* parent) : ClickArea(QString(), OpenDownloadPage, parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient sky(0, 0, width(), 0);
        sky.setColorAt(0, QColor(21, 34, 68));
        sky.setColorAt(1, QColor(52, 78, 140));
        p.fillRect(rect(), sky);
        p.setPen(QColor(250, 216, 68));
        QFont title(QStringLiteral("Arial"));
        title.setPixelSize(26);
        title.setBold(true);
        p.setFont(title);
        // The name is asked for at each paint. The box gives up 22 pixels at the bottom, so the
        // name sits centred above the small subtitle instead of running into it.
        p.drawText(rect().adjusted(16, 0, -16, -22), Qt::AlignLeft | Qt::AlignVCenter,
                   TMakerContacts::Read().name);
        QFont small(QStringLiteral("Arial"));
        small.setPixelSize(12);
        p.setFont(small);
        p.setPen(Qt::white);
        p.drawText(rect().adjusted(16, 0, -16, -8), Qt::AlignLeft | Qt::AlignBottom,
                   QStringLiteral("Einnahmen/Ausgaben-Rechnung"));
    }
};

const QColor kAmber(250, 216, 68);
const QString kIni = QStringLiteral("ZARN.INI");

// Trimming turns an entry of blanks into an empty text, which the callers' isEmpty tests then
// treat as not set. The key must be Latin-1.
QString IniText(const char* key, const QString& otherwise = {}) {
    return ReadParamIni(QLatin1String(key), otherwise, kIni).toString().trimmed();
}

// The operating system as the about box names it: distribution, kernel and build.
QString OsText() {
    return txt::Format(QStringLiteral("%s (%s %s)"),
                       {QSysInfo::prettyProductName(), QSysInfo::kernelType(), QSysInfo::kernelVersion()});
}

QString MemoryText() {
    // A negative answer is taken as unknown and leaves the line blank instead of showing a number
    // below zero.
    const qint64 kb = MemInfoKB("MemTotal");
    return kb < 0 ? QString() : txt::FormatFloat(QStringLiteral("#,###\" KB\""), double(kb));
}

QLabel* Caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// The object name is the handle by which TAboutBox::Label finds the text again, so it must stay
// unique within the box. Wrapping keeps long values inside the fixed width, and the mouse can
// select the text.
QLabel* Value(const char* name, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

TMakerContacts TMakerContacts::Read() {
    // The values fill the struct by position, so their order must follow the members: name, email,
    // downloadUrl. Only the name is given a default text; the users of the other two test for an
    // empty one.
    return {IniText("Hersteller", QStringLiteral("zarnWERK")), IniText("Support_EMail"),
            IniText("Download_URL")};
}

void OpenDownloadPage() {
    const QString address = TMakerContacts::Read().downloadUrl;
    if (address.isEmpty())
        ui::ShowErrorBox(QStringLiteral(
            "Keine Adresse für die Download-Seite eingestellt (\"Download_URL\" in \"ZARN.INI\")"));
    else if (!sys::OpenInBrowser(QUrl(address)))
        ui::ShowErrorBox(QStringLiteral("Die Adresse '%1' kann nicht geöffnet werden").arg(address));
}

TFrSystem::TFrSystem(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("FrSystem"));
    setFixedSize(kWidth, kHeight);
    // A plain child widget paints its palette background only with this switched on; without it
    // the amber would not appear.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kAmber);
    setPalette(pal);
    image_ = new LogoPicture(this);
    image_->setObjectName(QStringLiteral("Image1"));
    strip_ = new QWidget(this);
    strip_->setObjectName(QStringLiteral("PnStrip"));
    strip_->setAutoFillBackground(true);
}

void TFrSystem::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    // Both parts get their place here, as the constructor gives them none. With the fixed height
    // of 95 the picture takes rows 0 to 88 and the strip the six rows from 89.
    image_->setGeometry(0, 0, width(), height() - kStripHeight);
    strip_->setGeometry(0, height() - kStripHeight, width(), kStripHeight);
    // The strip takes its colour again, as a theme change may have reset it.
    QPalette pal = strip_->palette();
    pal.setColor(QPalette::Window, kAmber);
    strip_->setPalette(pal);
}

QString AboutFolderText() {
    // An empty location is kept empty further down, so that the autostart entry does not turn into
    // a folder "/autostart" at the root.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Windows' favourites, recent documents and internet folders have no counterpart here: they stay empty.
    const QList<QPair<QString, QString>> folders = {
        {QStringLiteral("Programm :\t"), PathRec.ProgDir},
        {QStringLiteral("Favoriten :\t"), QString()},
        {QStringLiteral("Programme :\t"), sys::ProgramsFolder()},
        {QStringLiteral("Vorlagen :\t"), QString()},
        {QStringLiteral("Starmenü :\t"), sys::ProgramsFolder()},
        {QStringLiteral("Dokumente :\t"), QString()},
        {QStringLiteral("Eigene Dateien :\t"), documents},
        {QStringLiteral("Autostart : \t"),
         config.isEmpty() ? QString() : config + QStringLiteral("/autostart")},
        {QStringLiteral("Internet :\t"), QString()},
    };
    QString text = QStringLiteral("\n");
    for (const auto& [caption, folder] : folders)
        text += caption + folder + QStringLiteral("\n\n");
    return text;
}

TAboutBox::TAboutBox(const QString& versionDate, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("Hotline"));
    setProperty("HelpContext", kHelpContext);
    setFixedSize(402, 510);
    const TMakerContacts maker = TMakerContacts::Read();

    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(3, 3, 3, 0);
    auto* logo = new TFrSystem(this);
    top->addWidget(logo, 0, Qt::AlignHCenter);
    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("PageControl1"));
    top->addWidget(pages_, 1);

    // Page "Hotline".
    auto* hotline = new QWidget(pages_);
    hotline->setObjectName(QStringLiteral("TsHotline"));
    auto* grid = new QGridLayout(hotline);
    grid->setColumnStretch(1, 1);
    grid->addWidget(Value("LbMaker", maker.name, hotline), 0, 0, 1, 2);
    grid->addWidget(Caption(QStringLiteral("Version"), hotline), 1, 0);
    grid->addWidget(Value("LbVersion",
                          txt::Format(QStringLiteral("ADS-Version %s - %s"),
                                      {GetExeVersion(QStringLiteral("%d.%d.%d.%d")), versionDate}),
                          hotline),
                    1, 1);
    grid->addWidget(Caption(QStringLiteral("Username"), hotline), 2, 0);
    grid->addWidget(Value("LbUser", SystemUserName().left(128), hotline), 2, 1);
    // The lambda takes its own copy, because maker ends with the constructor while the click comes
    // later. A changed address therefore shows only in a newly opened box, in contrast to the
    // download address, which is read at the click.
    const QString email = maker.email;
    auto* mail = new ClickArea(
        email.isEmpty() ? QStringLiteral("Keine Support-Adresse eingestellt") : email,
        [email] {
            if (email.isEmpty())
                ui::ShowErrorBox(
                    QStringLiteral("Keine Support-Adresse eingestellt (\"Support_EMail\" in \"ZARN.INI\")"));
            else if (!sys::OpenUrl(QUrl(QStringLiteral("mailto:") + email)))
                ui::ShowErrorBox(QStringLiteral("Das E-Mail-Programm kann nicht geöffnet werden"));
        },
        hotline);
    mail->setObjectName(QStringLiteral("PnEMail"));
    mail->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    mail->setAlignment(Qt::AlignCenter);
    mail->setMinimumHeight(28);
    grid->addWidget(mail, 3, 0, 1, 2);
    auto* download = new ClickArea(QStringLiteral("Download-Seite öffnen"), OpenDownloadPage, hotline);
    download->setObjectName(QStringLiteral("ImDownload"));
    download->setAlignment(Qt::AlignCenter);
    download->setAutoFillBackground(true);
    QPalette amber = download->palette();
    amber.setColor(QPalette::Window, kAmber);
    download->setPalette(amber);
    download->setMinimumHeight(28);
    grid->addWidget(download, 4, 0, 1, 2);
    grid->addWidget(Caption(QStringLiteral("OS"), hotline), 5, 0);
    grid->addWidget(Value("LbOS", OsText(), hotline), 5, 1);
    grid->addWidget(Caption(QStringLiteral("Memory Available to Windows:"), hotline), 6, 0, 1, 2);
    grid->addWidget(Value("LbMemory", MemoryText(), hotline), 7, 1);
    grid->setRowStretch(8, 1);
    pages_->addTab(hotline, QStringLiteral("Hotline"));

    // Page "Pfade".
    memoPaths_ = new QPlainTextEdit(pages_);
    memoPaths_->setObjectName(QStringLiteral("MemoPaths"));
    memoPaths_->setReadOnly(true);
    memoPaths_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The tab stop is one blank wider than the longest caption, "Eigene Dateien :", so the folders
    // of the shorter captions line up with it in one column.
    memoPaths_->setTabStopDistance(
        memoPaths_->fontMetrics().horizontalAdvance(QStringLiteral("Eigene Dateien : ")));
    memoPaths_->setPlainText(AboutFolderText());
    pages_->addTab(memoPaths_, QStringLiteral("Pfade"));

    // Page "Extra-Info".
    gridInfo_ = new QTableWidget(10, 2, pages_);
    gridInfo_->setObjectName(QStringLiteral("GridInfo"));
    gridInfo_->horizontalHeader()->hide();
    gridInfo_->verticalHeader()->hide();
    gridInfo_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridInfo_->setStyleSheet(QStringLiteral("QTableWidget { background-color: #fffbf0; }"));
    pages_->addTab(gridInfo_, QStringLiteral("Extra-Info"));

    auto* bottom = new QHBoxLayout();
    bottom->setContentsMargins(0, 4, 8, 4);
    bottom->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("Schließen"), this);
    close->setObjectName(QStringLiteral("BnClose"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    bottom->addWidget(close, 0, Qt::AlignVCenter);
    top->addLayout(bottom);
    pages_->setCurrentIndex(0);
}

// Searches the whole widget tree below the box by object name and gives null when none fits. Since
// ClickArea is a QLabel, "PnEMail" and "ImDownload" can be found here as well as the texts made by
// Value.
QLabel* TAboutBox::Label(const char* name) const {
    return findChild<QLabel*>(QLatin1String(name));
}

void TAboutBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    pages_->setCurrentIndex(0);
    for (int r = 0; r < gridInfo_->rowCount(); ++r)
        gridInfo_->setRowHeight(r, 19);
    gridInfo_->setColumnWidth(0, 100);
    gridInfo_->horizontalHeader()->setStretchLastSection(true);
    // setItem takes ownership and deletes the item that was in the cell, so a repeated showing
    // replaces the entries and does not pile them up.
    gridInfo_->setItem(0, 0, new QTableWidgetItem(QStringLiteral("Programmpfad")));
    // Read from PathRec at the showing, not in the constructor. The order decides the row: ProgDir
    // lands beside the caption in row 0, and rows 1 to 5 carry a folder without a caption. The
    // grid has ten rows, so a longer list may need more.
    const QStringList folders = {PathRec.ProgDir, PathRec.ListDir, PathRec.ParamDir,
                                 PathRec.DllDir,  PathRec.TempDir, PathRec.AcroDir};
    for (int r = 0; r < folders.size(); ++r)
        gridInfo_->setItem(r, 1, new QTableWidgetItem(folders[r]));
}

void ShowAboutBox(const QString& versionDate, QWidget* parent) {
    TAboutBox box(versionDate, parent);
    box.exec();
}

TAboutSplash::TAboutSplash(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("AboutSplash"));
    setFixedSize(kWidth, kHeight);
    setCursor(Qt::PointingHandCursor);

    // Created before the label, because later siblings lie on top; in the other order the picture
    // would cover the text. It handles no mouse events, so presses on it reach the splash and
    // start a drag.
    auto* picture = new SplashPicture(this);
    picture->setObjectName(QStringLiteral("ImSplash"));
    picture->setGeometry(0, 0, kWidth, kHeight);

    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("LbSplash"));
    label_->setGeometry(0, kHeight - kLabelHeight, kWidth, kLabelHeight);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(19);
    font.setBold(true);
    label_->setFont(font);
    QPalette pal = label_->palette();
    pal.setColor(QPalette::Window, QColor(250, 216, 68));
    pal.setColor(QPalette::WindowText, QColor(21, 34, 68));
    label_->setPalette(pal);
    label_->setAutoFillBackground(true);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // On a 1920 x 1080 screen at the origin, center() is (959, 539); less (236, 64) the window
    // lands at (723, 475). Without a screen the position is left to the window system.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - QPoint(kWidth / 2, kHeight / 2));
}

void TAboutSplash::SetLabelText(const QString& text) {
    label_->setText(text);
}

void TAboutSplash::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shown_)
        return;
    // Set before the check, so a show event that arrives while the check is still running returns
    // above and does not start a second one.
    shown_ = true;
    try {
        CheckNewVersion();
    } catch (const AppException& e) {
        // A recorded version the store cannot give as text: say so and start anyway.
        ui::ShowErrorBox(e.message());
    }
}

void TAboutSplash::mousePressEvent(QMouseEvent* event) {
    // Let the window manager move the window as by its caption; without one, move it ourselves.
    if (windowHandle() && windowHandle()->startSystemMove())
        return;
    // The grip is kept as the distance from the window's corner. Pressed at (800, 500) with the
    // corner at (723, 475) it is (77, 25); with the pointer at (820, 510), mouseMoveEvent then
    // puts the corner at (743, 485).
    dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void TAboutSplash::mouseMoveEvent(QMouseEvent* event) {
    // The offset is empty while the system does the move, and then the window must not be placed
    // here as well.
    if (dragOffset_ && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - *dragOffset_);
}

void TAboutSplash::mouseReleaseEvent(QMouseEvent*) {
    dragOffset_.reset();
}
