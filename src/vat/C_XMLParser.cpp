/*
 * Shows one XML file in three read-only views: the parser's findings, the node tree and the raw
 * text. The constructor only builds the widgets and describes the file; parsing waits until the
 * dialog is first shown. Load then runs the parser once and fills all three views from its result
 * and from the file itself. The tree is built by recursion, one item for each node below the
 * document root, with the item text put together from the node's type and contents.
 */
#include "vat/C_XMLParser.h"

#include "core/model/FileUtils.h"
#include "platform/system/Format.h"

#include <QAction>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Wrapping is off so that each line of the file stays one line on screen. The style hint lets Qt
// pick another typewriter font where Courier New is not installed.
QPlainTextEdit* ReadOnlyText(const QString& name, QWidget* parent) {
    auto* edit = new QPlainTextEdit(parent);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    edit->setFont(font);
    return edit;
}

} // namespace

TFXMLParser::TFXMLParser(const QString& path, const QString& clientYear, QWidget* parent)
    : QDialog(parent), path_(path) {
    setObjectName(QStringLiteral("FXMLParser"));
    setWindowTitle(QStringLiteral("XML-Parser"));
    resize(820, 600);

    PnFNr = new QLabel(clientYear, this);
    PnFNr->setObjectName(QStringLiteral("PnFNr"));
    PnFNr->setFrameShape(QFrame::Panel);
    PnFNr->setFrameShadow(QFrame::Sunken);
    QFont bold = PnFNr->font();
    bold.setBold(true);
    PnFNr->setFont(bold);
    PnFileName = new QLabel(this);
    PnFileName->setObjectName(QStringLiteral("PnFileName"));
    PnFileName->setFrameShape(QFrame::Panel);
    PnFileName->setFrameShadow(QFrame::Sunken);

    auto* logBox = new QGroupBox(QStringLiteral("  Log-File"), this);
    mmLog = ReadOnlyText(QStringLiteral("mmLog"), logBox);
    (new QVBoxLayout(logBox))->addWidget(mmLog);

    auto* treeBox = new QGroupBox(QStringLiteral("  XML-Hauptteil"), this);
    TreeView = new QTreeWidget(treeBox);
    TreeView->setObjectName(QStringLiteral("TreeView"));
    TreeView->setHeaderHidden(true);
    // With this policy Qt builds the context menu from the actions added to the tree, so no menu
    // code is needed.
    TreeView->setContextMenuPolicy(Qt::ActionsContextMenu);
    ActExpand = new QAction(QStringLiteral("Erweitern"), TreeView);
    ActExpand->setObjectName(QStringLiteral("ActExpand"));
    ActCollapse = new QAction(QStringLiteral("Zusammenklappen"), TreeView);
    ActCollapse->setObjectName(QStringLiteral("ActCollapse"));
    TreeView->addAction(ActExpand);
    TreeView->addAction(ActCollapse);
    (new QVBoxLayout(treeBox))->addWidget(TreeView);
    connect(ActExpand, &QAction::triggered, TreeView, &QTreeWidget::expandAll);
    connect(ActCollapse, &QAction::triggered, TreeView, &QTreeWidget::collapseAll);
    connect(TreeView, &QTreeWidget::itemCollapsed, this, [this] {
        ActExpand->setEnabled(true);
        ActCollapse->setEnabled(false);
    });
    connect(TreeView, &QTreeWidget::itemExpanded, this, [this] {
        ActExpand->setEnabled(false);
        ActCollapse->setEnabled(true);
    });

    mmMain = ReadOnlyText(QStringLiteral("mmMain"), this);

    auto* upper = new QSplitter(Qt::Horizontal);
    upper->addWidget(logBox);
    upper->addWidget(treeBox);
    // Index 1 is the tree, which takes the extra width when the window grows.
    upper->setStretchFactor(1, 1);
    auto* split = new QSplitter(Qt::Vertical);
    split->addWidget(upper);
    split->addWidget(mmMain);

    BnCls = new QPushButton(QStringLiteral("Schließen"), this);
    BnCls->setObjectName(QStringLiteral("BnCls"));
    connect(BnCls, &QPushButton::clicked, this, &QDialog::accept);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(BnCls, 0, Qt::AlignVCenter);

    auto* main = new QVBoxLayout(this);
    main->addWidget(PnFNr);
    main->addWidget(PnFileName);
    main->addWidget(split, 1);
    main->addLayout(bottom);

    // Size and time are read once here, so they describe the file as it was when the dialog was
    // created. The label shows just the path; the details are in its tool tip.
    const QFileInfo info(path_);
    captionText_ = path_ + " / " +
                   txt::FormatDateTime(QStringLiteral(" dd.mm.yyyy - hh:nn:ss "), info.lastModified()) +
                   " / " + txt::FormatFloat(QStringLiteral("#,###,###,##0 Bytes"), double(info.size()));
    PnFileName->setText(QStringLiteral("Datei : %1").arg(path_));
    PnFileName->setToolTip(captionText_);
}

// A DATA node shows its name and text run together, without its type. Other nodes start with the
// type name, three spaces and the node name, and each non-empty text follows after a slash: name
// "a" with text "5" and no parsed text ends in "a / 5".
QString TFXMLParser::NodeText(const TvqXMLNode& node) {
    if (node.Type == TvqXMLNodeType::DATA)
        return node.Name + node.Text;
    QString text = XmlNodeTypeName(node.Type) + "   " + node.Name;
    if (!node.Text.isEmpty())
        text += " / " + node.Text;
    if (!node.ParsedText.isEmpty())
        text += " / " + node.ParsedText;
    return text;
}

// Creating the item with a parent appends it there and gives the parent ownership. Children follow
// in index order, so the tree keeps the parser's order, and the recursion goes as deep as the XML
// is nested.
void TFXMLParser::AddNode(QTreeWidgetItem* parent, const TvqXMLNode& node) {
    auto* item = new QTreeWidgetItem(parent, {NodeText(node)});
    for (int i = 0; i < node.ChildCount(); ++i)
        AddNode(item, *node.Child(i));
}

void TFXMLParser::Load() {
    xml_.FileName = path_;
    // Has to run before anything below, since the language, version, log and node tree are all
    // taken from the parser afterwards.
    xml_.Read();

    mmLog->setDocumentTitle(path_);
    QStringList log{QStringLiteral("Sparache:     ") + xml_.Language,
                    QStringLiteral("XML-version:  ") + xml_.XMLVersion,
                    QStringLiteral("standalone ?  ") +
                        (xml_.Standalone ? QStringLiteral("True") : QStringLiteral("False")),
                    QString()};
    log += xml_.Log();
    mmLog->setPlainText(log.join(u'\n'));

    // Read from disk separately, so this view shows the file's text and not the parser's rendering
    // of it.
    mmMain->setPlainText(LoadFileText(path_));

    TreeView->clear();
    // The top item is a fixed label standing for the document root, whose own text is not shown. A
    // document without nodes leaves this item alone in the tree.
    auto* top = new QTreeWidgetItem(TreeView, {QStringLiteral("root")});
    const TvqXMLNode& root = xml_.DocumentRoot();
    for (int i = 0; i < root.ChildCount(); ++i)
        AddNode(top, *root.Child(i));
    TreeView->expandAll();
}

void TFXMLParser::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (loaded_)
        return;
    // Show events can come more than once, for instance after the window was minimised. The flag
    // is set before loading, so a load that fails is not tried again on the next one.
    loaded_ = true;
    Load();
    BnCls->setFocus();
}

void ShowXMLParser(const QString& path, const QString& clientYear, QWidget* parent) {
    // The viewer lives on the stack for the length of the modal call; its first show event, inside
    // exec, loads the file.
    TFXMLParser viewer(path, clientYear, parent);
    viewer.exec();
}
