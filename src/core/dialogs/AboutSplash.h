#pragma once

#include <QDialog>
#include <QFrame>
#include <QPoint>
#include <QWidget>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QTabWidget;
class QTableWidget;

// The start-up splash: borderless, on top, centred, 473 x 128 pixels; a picture fills it and a 24-pixel label
// runs along its bottom edge. Its first showing runs the new-version check. It can be dragged anywhere.
class TAboutSplash : public QWidget {
    Q_OBJECT
public:
    explicit TAboutSplash(QWidget* parent = nullptr);

    void SetLabelText(const QString& text);
    QLabel* Label() const { return label_; }
    // Whether the window has been shown (set by its first showing).
    bool Shown() const { return shown_; }

    static constexpr int kWidth = 473;
    static constexpr int kHeight = 128;
    static constexpr int kLabelHeight = 24;

protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QLabel* label_ = nullptr;
    bool shown_ = false;
    std::optional<QPoint> dragOffset_; // where the mouse holds the window, when it moves it itself
};

// The maker's contacts, settings of the installation in "ZARN.INI": the maker's name ("Hersteller", default
// "zarnWERK"), the support e-mail address ("Support_EMail") and the download page ("Download_URL").
struct TMakerContacts {
    QString name;
    QString email;
    QString downloadUrl;
    static TMakerContacts Read();
};

// Opens the maker's download page in the desktop's browser; says so when no address is set or the browser
// does not start.
void OpenDownloadPage();

// The logo frame: a picture that opens the maker's download page, above a six-pixel amber strip.
class TFrSystem : public QFrame {
    Q_OBJECT
public:
    explicit TFrSystem(QWidget* parent = nullptr);
    QWidget* Image() const { return image_; }
    QWidget* Strip() const { return strip_; }

    static constexpr int kWidth = 395;
    static constexpr int kHeight = 95;
    static constexpr int kStripHeight = 6;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* image_ = nullptr; // the picture, hand cursor
    QWidget* strip_ = nullptr; // the strip along the bottom
};

// The about box "Hotline": version, user, system and memory, the support contact and the program's folders.
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    // `versionDate` is the date of the build that the version line names.
    explicit TAboutBox(const QString& versionDate, QWidget* parent = nullptr);

    static constexpr int kHelpContext = 5010;

    QTabWidget* Pages() const { return pages_; }
    QLabel* Label(const char* name) const;
    QPlainTextEdit* MemoPaths() const { return memoPaths_; }
    QTableWidget* GridInfo() const { return gridInfo_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QTabWidget* pages_ = nullptr;
    QPlainTextEdit* memoPaths_ = nullptr;
    QTableWidget* gridInfo_ = nullptr;
};

// The folder list of the page "Pfade": the program folder and the user's shell folders, one caption with a
// tab and the folder per entry, each followed by an empty line, after a first empty line.
QString AboutFolderText();

// Shows the about box modally.
void ShowAboutBox(const QString& versionDate, QWidget* parent);
