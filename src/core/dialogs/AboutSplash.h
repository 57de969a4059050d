#pragma once

#include <QPoint>
#include <QWidget>
#include <optional>

class QLabel;

// The start-up splash: borderless, on top, centred, 473 x 128 pixels; a picture fills it and a 24-pixel label
// runs along its bottom edge. Its first showing runs the new-version check. It can be dragged anywhere.
class TAboutSplash : public QWidget {
    Q_OBJECT
public:
    explicit TAboutSplash(QWidget* parent = nullptr);

    void SetLabelText(const QString& text);
    QLabel* Label() const { return label_; }
    // Whether the window has been shown (set by its first showing).
    bool Shown() const { return shown_; }

    static constexpr int kWidth = 473;
    static constexpr int kHeight = 128;
    static constexpr int kLabelHeight = 24;

protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QLabel* label_ = nullptr;
    bool shown_ = false;
    std::optional<QPoint> dragOffset_; // where the mouse holds the window, when it moves it itself
};
