#pragma once

#include <QFrame>

class QPushButton;

// The button row of the payment slip: preview, print (tag 1), information (disabled at first) and close.
class TFrBTN0 : public QFrame {
    Q_OBJECT
public:
    explicit TFrBTN0(QWidget* parent = nullptr);

    QPushButton* BnPrev() const { return bnPrev_; }
    QPushButton* BnPrnt() const { return bnPrnt_; }
    QPushButton* BnInfo() const { return bnInfo_; }
    QPushButton* BnCls() const { return bnCls_; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void PlaceButtons();

    QPushButton* bnPrev_;
    QPushButton* bnPrnt_;
    QPushButton* bnInfo_;
    QPushButton* bnCls_;
};
