#pragma once

#include "yearend/ClientFiles.h"

#include <QString>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QTreeWidget;
class QWidget;

// What the backup and the restore forms share in their looks: the list of the set's files, the bold memo
// that describes the set and the sunken status panel.

// The list `ListView` with the columns "Name", "Größe" (right-aligned) and "Datum/Zeit" (centred).
QTreeWidget* MakeFileList(QWidget* parent);
// The read-only bold memo `Memo`.
QPlainTextEdit* MakeSetMemo(const QString& text, QWidget* parent);
// A sunken status panel.
QLabel* MakeStatusPanel(const QString& name, const QString& text, QWidget* parent);

// Fills the list with the files, each size formatted with `sizeFormat`, and describes the set in the memo
// ("<prefix> der Jahre" with the range, "<prefix> Jahr" with the one year, nothing without years).
// Answers the total size.
qint64 FillFileList(QTreeWidget* list, const std::vector<TListedFile>& files, const QString& sizeFormat);
void DescribeSet(QPlainTextEdit* memo, const std::vector<TListedFile>& files, const QString& yearsText,
                 const QString& yearText);
