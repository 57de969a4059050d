#include "core/dialogs/AboutSplash.h"

#include "core/model/VersionCheck.h"
#include "platform/base/AppException.h"
#include "platform/ui/MessageService.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

namespace {

// The picture of the splash: drawn, so the installation needs no image file.
class SplashPicture : public QWidget {
public:
    explicit SplashPicture(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient sky(0, 0, 0, height());
        sky.setColorAt(0, QColor(21, 34, 68));
        sky.setColorAt(1, QColor(52, 78, 140));
        p.fillRect(rect(), sky);
        // A ledger: ruled lines and a column of figures.
        p.setPen(QPen(QColor(250, 216, 68, 90), 1));
        for (int y = 14; y < height() - TAboutSplash::kLabelHeight; y += 12)
            p.drawLine(300, y, width() - 16, y);
        p.setPen(QColor(250, 216, 68));
        QFont title(QStringLiteral("Arial"));
        title.setPixelSize(24);
        title.setBold(true);
        p.setFont(title);
        p.drawText(QRect(16, 10, 300, 34), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Einnahmen/"));
        p.drawText(QRect(16, 42, 300, 34), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Ausgaben-Rechnung"));
        QFont small(QStringLiteral("Arial"));
        small.setPixelSize(12);
        p.setFont(small);
        p.setPen(Qt::white);
        p.drawText(QRect(300, 10, width() - 316, 80), Qt::AlignRight | Qt::AlignVCenter,
                   QStringLiteral("1.234,56\n-78,90\n20 % USt\n\nzarnWERK"));
    }
};

} // namespace

TAboutSplash::TAboutSplash(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("AboutSplash"));
    setFixedSize(kWidth, kHeight);
    setCursor(Qt::PointingHandCursor);

    auto* picture = new SplashPicture(this);
    picture->setObjectName(QStringLiteral("ImSplash"));
    picture->setGeometry(0, 0, kWidth, kHeight);

    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("LbSplash"));
    label_->setGeometry(0, kHeight - kLabelHeight, kWidth, kLabelHeight);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(19);
    font.setBold(true);
    label_->setFont(font);
    QPalette pal = label_->palette();
    pal.setColor(QPalette::Window, QColor(250, 216, 68));
    pal.setColor(QPalette::WindowText, QColor(21, 34, 68));
    label_->setPalette(pal);
    label_->setAutoFillBackground(true);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - QPoint(kWidth / 2, kHeight / 2));
}

void TAboutSplash::SetLabelText(const QString& text) {
    label_->setText(text);
}

void TAboutSplash::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shown_)
        return;
    shown_ = true;
    try {
        CheckNewVersion();
    } catch (const AppException& e) {
        // A recorded version the store cannot give as text: say so and start anyway.
        ui::ShowErrorBox(e.message());
    }
}

void TAboutSplash::mousePressEvent(QMouseEvent* event) {
    // Let the window manager move the window as by its caption; without one, move it ourselves.
    if (windowHandle() && windowHandle()->startSystemMove())
        return;
    dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void TAboutSplash::mouseMoveEvent(QMouseEvent* event) {
    if (dragOffset_ && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - *dragOffset_);
}

void TAboutSplash::mouseReleaseEvent(QMouseEvent*) {
    dragOffset_.reset();
}
