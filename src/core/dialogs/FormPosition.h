#pragma once

#include "platform/ui/ScreenPlace.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <functional>

class QWidget;

enum class TDepot { dpIniFile = 0, dpRegistry = 1 };

// The registry key of the program's windows (the forms' RegFileName).
inline const QString kFormPosRegKey = QStringLiteral("Software\\zarnWERK\\AZUw\\");

class TFormPosition;
// The component as the program's windows carry it: named `name`, kept in the registry under the program's
// key, so that "Grundeinstellungen wiederherstellen" clears it.
TFormPosition* AttachFormPosition(QWidget* form, const QString& name = QStringLiteral("FmPos"));

// Remembers a window's position, size and state between runs. It watches its form: when the form is shown
// it restores the stored bounds, when it is closed it stores them, and when it is hidden or goes away
// otherwise it stores them only if they changed. Whatever was stored, the form opens wholly on the screen it
// opens on (frame included), made smaller where the screen is smaller. With nothing stored it opens centred
// on that screen at the size it really has; a size the program gives it while it shows (a layout growing
// once the form filled itself) is centred again as long as nothing else moved it, and kept on the screen.
// Inactive, it restores and stores nothing, but a form that nobody placed opens centred all the same.
// The values live under "Form_" + the form's name, in the registry (key RegFileName + "Form_" + name) or in
// an INI file (section "Form_" + name): "XYMax" (0 normal, 1 minimised, 2 maximised), "XPos", "YPos",
// "XSize", "YSize". Position and size are those of the window's inside, without the frame: the window
// system may add the frame only once the window shows, so the inside is what a restore can put exactly
// where it was.
class TFormPosition : public QObject {
    Q_OBJECT
public:
    // The form carries the component as a child.
    explicit TFormPosition(QWidget* form);
    ~TFormPosition() override;

    bool Active() const { return active_; }
    void SetActive(bool on) { active_ = on; }
    // Maximise a window that was stored maximised.
    bool NowMax() const { return nowMax_; }
    void SetNowMax(bool on) { nowMax_ = on; }
    // The remembered state is maximised (what was stored or last saved, not the window's present state).
    virtual bool GetIsMaxiMized() const { return state_ == 2; }
    TDepot Depot() const { return depot_; }
    void SetDepot(TDepot depot) { depot_ = depot; }
    // The stored name, or the executable's name with ".INI".
    virtual QString GetIniFileName() const;
    void SetIniFileName(const QString& name) { iniFileName_ = name; }
    // The stored name, or "\Software\FormPos\".
    virtual QString GetRegFileName() const;
    void SetRegFileName(const QString& name) { regFileName_ = name; }

    std::function<void(TFormPosition*)> OnRestore;
    std::function<void(TFormPosition*)> OnSave;

    virtual void Save();
    virtual void Restore();

    // The key or section of the form: "Form_" and its name.
    QString SectionName() const;
    QRect Remembered() const { return QRect(left_, top_, width_, height_); }
    int RememberedState() const { return state_; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // Gives the form these bounds of its inside, placed so that its frame lies wholly on the screen it opens
    // on.
    void Place(const QRect& inside);
    // Centres the form, frame included, on the free area of its screen, at its present size.
    void Centre();
    int PresentState() const;
    bool Changed() const;
    void Remember(int state);
    QSize ScreenSize() const;

    QPointer<QWidget> form_; // the window watched
    bool active_ = true;     // restore and save at all
    bool nowMax_ = false;    // restore a maximised state
    TDepot depot_ = TDepot::dpIniFile;
    int height_ = 0, left_ = 0, top_ = 0, width_ = 0; // remembered bounds
    int state_ = 0;                                   // remembered state code
    QString iniFileName_;                             // INI file when set
    QString regFileName_;                             // registry key when set
    bool unplaced_ = true; // nothing was restored or saved yet: the position is the constructor's guess
    bool centred_ = false; // the form stands where Centre put it, moved by nothing else since
    bool placing_ = false; // Place is moving the form: its own move and resize are no news
};
