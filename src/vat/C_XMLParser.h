#pragma once

#include "vat/vqXML.h"

#include <QDialog>

class QAction;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// Shows an XML file three ways: the reader's log, the node tree and the file's raw text.
class TFXMLParser : public QDialog {
    Q_OBJECT
public:
    explicit TFXMLParser(const QString& path, const QString& clientYear, QWidget* parent = nullptr);

    // Path, " / ", modification time, " / ", size: the text the window's caption shows.
    QString CaptionText() const { return captionText_; }
    // The tree item text of a node.
    static QString NodeText(const TvqXMLNode& node);

    QLabel* PnFNr = nullptr;
    QLabel* PnFileName = nullptr;
    QPlainTextEdit* mmLog = nullptr;
    QTreeWidget* TreeView = nullptr;
    QPlainTextEdit* mmMain = nullptr;
    QPushButton* BnCls = nullptr;
    QAction* ActExpand = nullptr;   // "Erweitern"
    QAction* ActCollapse = nullptr; // "Zusammenklappen"

protected:
    void showEvent(QShowEvent* e) override;

private:
    void Load();
    void AddNode(QTreeWidgetItem* parent, const TvqXMLNode& node);

    QString path_;
    QString captionText_;
    TvqXML xml_;
    bool loaded_ = false;
};

// Opens the viewer modally on the file, with the client name and year in its top panel.
void ShowXMLParser(const QString& path, const QString& clientYear, QWidget* parent = nullptr);
