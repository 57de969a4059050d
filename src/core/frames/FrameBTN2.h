#pragma once

#include <QFrame>

class QPushButton;

// The button row of the booking form: OK (tag 101), cancel, and close (tag 102), vertically centred.
class TFrBTN2 : public QFrame {
    Q_OBJECT
public:
    explicit TFrBTN2(QWidget* parent = nullptr);

    QPushButton* BnOK() const { return bnOK_; }
    QPushButton* BnBrk() const { return bnBrk_; }
    QPushButton* BnCls() const { return bnCls_; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void PlaceButtons();

    QPushButton* bnOK_;
    QPushButton* bnBrk_;
    QPushButton* bnCls_;
};
