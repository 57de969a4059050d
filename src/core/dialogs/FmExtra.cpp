/*
 * Loads, shows and saves the program options as one TExtraOptions value. Two tables tie control
 * names to struct members, and both reading and writing loop over them. The dialog builds its
 * controls, reads the options into found_ and shows them; after that each click on an option
 * compares the controls with found_ to decide whether OK can be pressed. Writing happens in
 * done(), on the accepted way only, and ShowExtra wraps the whole course in one modal call.
 */
#include "core/dialogs/FmExtra.h"

#include "core/model/RegIni.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kSettingsFile = QStringLiteral("ZARN.INI");
const QString kForm = QStringLiteral("FmExtra");

// Joins form and control name, so "ckbDuplex" gives "FmExtra_ckbDuplex". Changing either part cuts
// the program off from values already stored under the old key.
QString Key(const char* control) {
    return kForm + u'_' + QLatin1String(control);
}

// One option of the dialog: its control's name and where the option struct keeps it.
struct BoolOption {
    const char* control;
    bool TExtraOptions::*member;
};
struct IntOption {
    const char* control;
    int TExtraOptions::*member;
};

// Only options listed in these two tables are read and written. Show() and Shown() name the
// members by hand, so a new option needs its row here, its control and a line in both of them.
constexpr BoolOption kBoolOptions[] = {
    {"ckbWithClr", &TExtraOptions::withClr},       {"ckbSDate", &TExtraOptions::sDate},
    {"ckbDuplex", &TExtraOptions::duplex},         {"ckbUStVonBis", &TExtraOptions::ustVonBis},
    {"ckbChangeFont", &TExtraOptions::changeFont}, {"ckbPageContinue", &TExtraOptions::pageContinue},
};
constexpr IntOption kIntOptions[] = {
    {"rgPageSet", &TExtraOptions::pageSet},
    {"rgPageSize", &TExtraOptions::pageSize},
};

// The layout belongs to the box from here on. Check() and Radio() add their controls through
// layout(), so they need a box that already has one.
QGroupBox* Group(const QString& title, QWidget* parent) {
    auto* group = new QGroupBox(title, parent);
    new QVBoxLayout(group);
    return group;
}

QCheckBox* Check(QGroupBox* group, const char* name, const QString& caption) {
    auto* box = new QCheckBox(caption, group);
    box->setObjectName(QLatin1String(name));
    group->layout()->addWidget(box);
    return box;
}

// A radio group as a framed box of buttons named <name>_<index>; the box carries the name.
QButtonGroup* Radio(QGroupBox* owner, const char* name, const QString& title, const QStringList& items) {
    auto* box = new QGroupBox(title, owner);
    box->setObjectName(QLatin1String(name));
    auto* layout = new QVBoxLayout(box);
    // A button group is no widget; the box as its parent deletes it together with the buttons.
    auto* group = new QButtonGroup(box);
    // The box already carries the plain name, and the suffix keeps a lookup by object name
    // unambiguous.
    group->setObjectName(QLatin1String(name) + QStringLiteral("Buttons"));
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], box);
        button->setObjectName(QLatin1String(name) + u'_' + QString::number(i));
        // The id is the position in `items` and also the number kept in the settings file:
        // "Seitenbreite" is the second caption of rgPageSize and so is stored as 1. Reordering
        // captions would change the meaning of stored values.
        group->addButton(button, i);
        layout->addWidget(button);
    }
    owner->layout()->addWidget(box);
    return group;
}

QLineEdit* NumberEdit(const char* name, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    // Room for four digits, which fits the default upper bound 9990; the width is measured with
    // five zeros to leave some air.
    edit->setMaxLength(4);
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 12);
    edit->setAlignment(Qt::AlignRight);
    edit->setEnabled(false);
    return edit;
}

} // namespace

// Each member's initial value is handed over as the default for its own key, so a missing key
// leaves the option as the struct sets it.
TExtraOptions TExtraOptions::Read() {
    TExtraOptions o;
    for (const BoolOption& b : kBoolOptions)
        o.*b.member = ReadParamIni(Key(b.control), o.*b.member, kSettingsFile).toBool();
    for (const IntOption& i : kIntOptions)
        o.*i.member = ReadParamIni(Key(i.control), o.*i.member, kSettingsFile).toInt();
    return o;
}

// Writes all eight keys, also those the user left alone.
void TExtraOptions::Write() const {
    for (const BoolOption& b : kBoolOptions)
        WriteParamIni(Key(b.control), this->*b.member, kSettingsFile);
    for (const IntOption& i : kIntOptions)
        WriteParamIni(Key(i.control), this->*i.member, kSettingsFile);
}

TFmExtra::TFmExtra(bool showMore, bool showUStVonBis, const QString& datIniFile, QWidget* parent)
    : QDialog(parent) {
    setObjectName(kForm);
    setWindowTitle(QStringLiteral("Einstellungen"));
    auto* top = new QVBoxLayout(this);
    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("PageControl1"));
    top->addWidget(pages_);

    // Page "Einstellungen".
    auto* page = new QWidget(pages_);
    page->setObjectName(QStringLiteral("TabSheet1"));
    auto* columns = new QHBoxLayout(page);
    auto* left = new QVBoxLayout();
    auto* right = new QVBoxLayout();
    columns->addLayout(left);
    columns->addLayout(right);
    QGroupBox* reports = Group(QStringLiteral("[ Auswertungen ]"), page);
    ckbWithClr_ = Check(reports, "ckbWithClr", QStringLiteral("&Zeilenfarbe wechseln"));
    ckbSDate_ = Check(reports, "ckbSDate", QStringLiteral("mit S&ystemdatum und -zeit"));
    ckbDuplex_ = Check(reports, "ckbDuplex", QStringLiteral("Doppelseitendruck Vertikal "));
    ckbUStVonBis_ = Check(reports, "ckbUStVonBis", QStringLiteral("USt mit VON / BIS"));
    // Hidden, the box still takes part: Show() fills it and Shown() reads it back, so OK keeps the
    // stored value.
    ckbUStVonBis_->setVisible(showUStVonBis);
    rgPageSet_ =
        Radio(reports, "rgPageSet", QStringLiteral(" Seitenanzeige "),
              {QStringLiteral("Seite 1"), QStringLiteral("Seite 1 von 20"), QStringLiteral("Keine")});
    left->addWidget(reports);
    left->addStretch(1);
    QGroupBox* booking = Group(QStringLiteral("[ Buchungserfassung ]"), page);
    ckbChangeFont_ = Check(booking, "ckbChangeFont", QStringLiteral("Sonn- Feiertage Farbe wechseln"));
    right->addWidget(booking);
    QGroupBox* preview = Group(QStringLiteral("[ Auswertungen Vorschau ]"), page);
    rgPageSize_ =
        Radio(preview, "rgPageSize", QStringLiteral(" Blattgröße Vorschau "),
              {QStringLiteral("Ganze Seite"), QStringLiteral("Seitenbreite"), QStringLiteral("Breite 100%")});
    ckbPageContinue_ = Check(preview, "ckbPageContinue", QStringLiteral("Seiten fortlaufend anzeigen"));
    right->addWidget(preview);
    right->addStretch(1);
    pages_->addTab(page, QStringLiteral("Einstellungen"));

    // Page "Weitere Vorgaben": the client's goods-receipt account range, shown only.
    auto* more = new QWidget(pages_);
    more->setObjectName(QStringLiteral("TabSheet2"));
    auto* moreLayout = new QVBoxLayout(more);
    auto* client = new QGroupBox(QStringLiteral("[ Mandantenbezogene Einstellungen ]"), more);
    auto* row = new QHBoxLayout(client);
    edMinWKNR_ = NumberEdit("EdMinWKNR", client);
    edMaxWKNR_ = NumberEdit("EdMaxWKNR", client);
    row->addWidget(new QLabel(QStringLiteral("Wareneinkaufbuch Konto von"), client));
    row->addWidget(edMinWKNR_);
    row->addWidget(new QLabel(QStringLiteral("bis"), client));
    row->addWidget(edMaxWKNR_);
    row->addStretch(1);
    moreLayout->addWidget(client);
    auto* general = new QGroupBox(QStringLiteral("[ Allgemeine Einstellungen ]"), more);
    general->setMinimumHeight(60);
    moreLayout->addWidget(general);
    moreLayout->addStretch(1);
    pages_->addTab(more, QStringLiteral("Weitere Vorgaben"));
    // Index 1 is the page added second. It is built in either case and only hidden, so its edits
    // exist even when nothing fills them.
    pages_->setTabVisible(1, showMore);
    // The client's settings file is read only for a visible page; 1 and 9990 show where it has no
    // entry.
    if (showMore) {
        edMinWKNR_->setText(
            QString::number(ReadIniValue(datIniFile, QStringLiteral("FmAswAZU_EdMinWKNR"), 1).toInt()));
        edMaxWKNR_->setText(
            QString::number(ReadIniValue(datIniFile, QStringLiteral("FmAswAZU_EdMaxWKNR"), 9990).toInt()));
    }

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    bnOk_ = new QPushButton(QStringLiteral("OK"), this);
    bnOk_->setObjectName(QStringLiteral("BnOk"));
    bnOk_->setDefault(true);
    bnCancel_ = new QPushButton(QStringLiteral("Abbrechen"), this);
    bnCancel_->setObjectName(QStringLiteral("BnCancel"));
    buttons->addWidget(bnOk_);
    buttons->addWidget(bnCancel_);
    top->addLayout(buttons);
    connect(bnOk_, &QPushButton::clicked, this, &QDialog::accept);
    connect(bnCancel_, &QPushButton::clicked, this, &QDialog::reject);

    // clicked and idClicked come from the user's action, not from setChecked(), so filling the
    // controls in Show() does not run UpdateOk.
    for (QCheckBox* box :
         {ckbWithClr_, ckbSDate_, ckbDuplex_, ckbUStVonBis_, ckbChangeFont_, ckbPageContinue_})
        connect(box, &QCheckBox::clicked, this, &TFmExtra::UpdateOk);
    for (QButtonGroup* group : {rgPageSet_, rgPageSize_})
        connect(group, &QButtonGroup::idClicked, this, &TFmExtra::UpdateOk);

    // Needs all controls built, since Show() and UpdateOk() use them. found_ stays unchanged
    // afterwards as the state to compare with.
    found_ = TExtraOptions::Read();
    Show(found_);
    UpdateOk();
    // Comes last, because the size hint depends on the controls and on which of them are visible.
    setFixedSize(sizeHint());
}

void TFmExtra::Show(const TExtraOptions& o) {
    ckbWithClr_->setChecked(o.withClr);
    ckbSDate_->setChecked(o.sDate);
    ckbDuplex_->setChecked(o.duplex);
    ckbUStVonBis_->setChecked(o.ustVonBis);
    ckbChangeFont_->setChecked(o.changeFont);
    ckbPageContinue_->setChecked(o.pageContinue);
    // An index outside the items selects none, as a radio group does.
    for (auto [group, index] : {std::pair{rgPageSet_, o.pageSet}, std::pair{rgPageSize_, o.pageSize}}) {
        if (QAbstractButton* button = group->button(index)) {
            button->setChecked(true);
        } else if (QAbstractButton* checked = group->checkedButton()) {
            // An exclusive group refuses to uncheck its checked button, so the rule is lifted for
            // this one step and then restored.
            group->setExclusive(false);
            checked->setChecked(false);
            group->setExclusive(true);
        }
    }
}

TExtraOptions TFmExtra::Shown() const {
    TExtraOptions o;
    o.withClr = ckbWithClr_->isChecked();
    o.sDate = ckbSDate_->isChecked();
    o.duplex = ckbDuplex_->isChecked();
    o.ustVonBis = ckbUStVonBis_->isChecked();
    o.changeFont = ckbChangeFont_->isChecked();
    o.pageContinue = ckbPageContinue_->isChecked();
    // checkedId() is -1 when no button is checked. A stored 7 selects nothing in Show(), reads
    // back here as -1, and so differs from found_, which enables OK without a click.
    o.pageSet = rgPageSet_->checkedId();
    o.pageSize = rgPageSize_->checkedId();
    return o;
}

// Compares member by member: ticking a box enables OK, and unticking it again disables it, as the
// options are then back at found_.
void TFmExtra::UpdateOk() {
    bnOk_->setEnabled(!(Shown() == found_));
}

void TFmExtra::showEvent(QShowEvent* event) {
    // The zero timer fires from the event loop once this event is done. With the button as its
    // context it is dropped if the button is destroyed first.
    QDialog::showEvent(event);
    // The focus goes to "Abbrechen", after the window system has given it its own.
    QTimer::singleShot(0, bnCancel_, [this] { bnCancel_->setFocus(); });
}

// accept(), reject() and closing the window all end here, so this is the one place that writes.
// The controls are read before the base class closes the dialog.
void TFmExtra::done(int result) {
    if (result == QDialog::Accepted)
        Shown().Write();
    QDialog::done(result);
}

// Hands back no options; a caller that wants the new ones reads them again with
// TExtraOptions::Read().
bool ShowExtra(QWidget* parent, bool showMore, bool showUStVonBis, const QString& datIniFile) {
    TFmExtra dialog(showMore, showUStVonBis, datIniFile, parent);
    return dialog.exec() == QDialog::Accepted;
}
