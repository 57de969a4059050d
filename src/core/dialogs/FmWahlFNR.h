#pragma once

#include <QDialog>
#include <memory>

class QPushButton;
class QTableView;
namespace db {
class Connection;
class Query;
} // namespace db

// The client pick list: a dialog with client number and name, to choose a client to copy from or to delete.
class TFmWahlFNR : public QDialog {
    Q_OBJECT
public:
    // Lists the rows of `tableName` in `folder`; `fields` is "FNR,FIRMA" or "FIRMA,FNR" (the first is the
    // order); `condition` goes behind "WHERE" when not empty. No row: false without a window; exactly one
    // row: that row at once; otherwise the dialog with the two captions. Engine errors reach the caller.
    static bool ShowWahlFNR(const QString& folder, const QString& tableName, const QString& fields,
                            const QString& okCaption, const QString& caption, const QString& condition,
                            QString& fnr, QString& firma);

    ~TFmWahlFNR() override;

    QTableView* Gr() const { return gr_; }
    QPushButton* BnOk() const { return bnOk_; }
    QPushButton* BnCancel() const { return bnCancel_; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    explicit TFmWahlFNR(const QString& folder);

    std::unique_ptr<db::Connection> adsCo_; // on the folder
    std::unique_ptr<db::Query> q_;          // the clients
    QTableView* gr_ = nullptr;              // two columns
    QPushButton* bnOk_ = nullptr;
    QPushButton* bnCancel_ = nullptr;
};
