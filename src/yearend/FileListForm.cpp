/*
 * Builds the widgets that show a set of files and fills them from a vector of listed files. The
 * widgets become children of the given parent, which then owns them. FillFileList and DescribeSet
 * work independently and keep nothing between calls, so a form whose set changes has to call both
 * for the list and the memo to agree.
 */
#include "yearend/FileListForm.h"

#include "core/model/OlderUtils.h"
#include "platform/system/Format.h"

#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <algorithm>

QTreeWidget* MakeFileList(QWidget* parent) {
    auto* list = new QTreeWidget(parent);
    list->setObjectName(QStringLiteral("ListView"));
    list->setRootIsDecorated(false);
    list->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Größe"), QStringLiteral("Datum/Zeit")});
    list->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    list->headerItem()->setTextAlignment(2, Qt::AlignCenter);
    list->setColumnWidth(0, 150);
    list->setColumnWidth(1, 100);
    return list;
}

QPlainTextEdit* MakeSetMemo(const QString& text, QWidget* parent) {
    auto* memo = new QPlainTextEdit(text, parent);
    memo->setObjectName(QStringLiteral("Memo"));
    memo->setReadOnly(true);
    QFont bold = memo->font();
    bold.setBold(true);
    memo->setFont(bold);
    memo->setFixedHeight(70);
    return memo;
}

QLabel* MakeStatusPanel(const QString& name, const QString& text, QWidget* parent) {
    auto* panel = new QLabel(text, parent);
    panel->setObjectName(name);
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Sunken);
    return panel;
}

// Replaces the former rows. The total adds the sizes as listed, not the formatted texts, so
// rounding in `sizeFormat` does not affect it.
qint64 FillFileList(QTreeWidget* list, const std::vector<TListedFile>& files, const QString& sizeFormat) {
    list->clear();
    qint64 total = 0;
    for (const TListedFile& f : files) {
        // Constructing the item with the list as its parent appends it as a row and hands it over;
        // the clear() of the next fill deletes it.
        auto* item = new QTreeWidgetItem(list);
        item->setText(0, f.name);
        item->setText(1, txt::Format(sizeFormat, {double(f.size)}));
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setText(2, f.time.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")));
        item->setTextAlignment(2, Qt::AlignCenter);
        total += f.size;
    }
    return total;
}

// The bounds start crossed, oldest above newest, and stay so when no name yields a year, which
// leads to the last branch and an empty memo. Files of 2001 and 2003 give "2001 bis 2003" below
// `yearsText`; files of 2002 alone make both bounds equal and give "2002" below `yearText`.
void DescribeSet(QPlainTextEdit* memo, const std::vector<TListedFile>& files, const QString& yearsText,
                 const QString& yearText) {
    // The oldest year starts above every year the program allows.
    int oldest = 9999, newest = 1980;
    for (const TListedFile& f : files) {
        const int year = YearOfYearFile(f.name);
        // A name whose result is 1900 or less counts as having no year and leaves the range as it
        // is.
        if (year > 1900) {
            oldest = std::min(oldest, year);
            newest = std::max(newest, year);
        }
    }
    if (oldest < newest)
        memo->setPlainText(QStringLiteral("%1\n\n%2 bis %3").arg(yearsText).arg(oldest).arg(newest));
    else if (oldest == newest)
        memo->setPlainText(QStringLiteral("%1\n\n%2").arg(yearText).arg(oldest));
    else
        memo->clear();
}
