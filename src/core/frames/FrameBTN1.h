#pragma once

#include <QFrame>

class QPushButton;

// The button row of the master-data editors: new, edit, delete and close, or OK and cancel in the places
// of new and edit (an editor shows one pair or the other). The owning form handles the clicks.
class TFrBTN1 : public QFrame {
    Q_OBJECT
public:
    explicit TFrBTN1(QWidget* parent = nullptr);

    QPushButton* BnNew() const { return bnNew_; }
    QPushButton* BnEdt() const { return bnEdt_; }
    QPushButton* BnOk() const { return bnOk_; }
    QPushButton* BnDel() const { return bnDel_; }
    QPushButton* BnCnl() const { return bnCnl_; }
    QPushButton* BnClose() const { return bnClose_; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void PlaceButtons();

    QPushButton* bnNew_;
    QPushButton* bnEdt_;
    QPushButton* bnOk_;
    QPushButton* bnDel_;
    QPushButton* bnCnl_;
    QPushButton* bnClose_;
};
