#include "murex/lib/TrayWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSizeGrip>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

#include "checker/Scheduler.h"
#include "murex/lib/AccountPage.h"
#include "murex/lib/AlarmPage.h"
#include "murex/lib/IconSet.h"
#include "qtsupport/Accessibility.h"
#include "qtsupport/QtText.h"

namespace viv::murex {

TrayWindow::TrayWindow(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    setWindowTitle(QString::fromLatin1(Scheduler::kTitle));
    setWindowIcon(IconSet::program());
    setMinimumSize(kMinWidth, kMinHeight);
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(9, 7, 9, 9);
    layout->setSpacing(6);
    tabs_ = new QTabWidget(this);
    tabs_->setAccessibleName(QStringLiteral("Report"));
    alarmPage_ = new AlarmPage(tabs_);
    tabs_->addTab(alarmPage_, QString::fromLatin1(AlarmPage::kTabText));
    layout->addWidget(tabs_, 1);

    // The strip left of OK is kept empty for the banner.
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addStretch(1);
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    gui::nameAfterText(ok_, ok_->text());
    ok_->setMinimumWidth(107);
    connect(ok_, &QPushButton::clicked, this, &TrayWindow::hideRequested);
    bottom->addWidget(ok_, 0, Qt::AlignVCenter);
    layout->addLayout(bottom);
    // The grip sits in the corner itself, outside the margins of the layout.
    grip_ = new QSizeGrip(this);
    grip_->resize(grip_->sizeHint());
}

QRect TrayWindow::initialGeometry(const WindowPlacement& stored, const QRect& available) {
    const int w = std::max(stored.width, kMinWidth);
    const int h = std::max(stored.height, kMinHeight);
    int x = stored.x;
    int y = stored.y;
    if (x < 0 || x > available.width() - 50)
        x = available.x() + available.width() - w - 20;
    if (y < 0 || y > available.height() - 50)
        y = available.y() + available.height() - h;
    return QRect(x, y, w, h);
}

void TrayWindow::placeOnScreen(const WindowPlacement& stored) {
    QScreen* screen = QGuiApplication::primaryScreen();
    QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    setGeometry(initialGeometry(stored, available));
}

WindowPlacement TrayWindow::placement() const {
    QRect g = geometry();
    return WindowPlacement{g.x(), g.y(), g.width(), g.height()};
}

void TrayWindow::setVisible(bool visible) {
    if (visible && !pagesMade_) {
        pagesMade_ = true;
        alarmPage_->createWidgets();
        for (int i = 1; i <= accountPageCount(); ++i) pageAt(i)->createWidgets();
    }
    QWidget::setVisible(visible);
}

AccountPage* TrayWindow::addAccountPage(const MailAccount& account, bool webmailTypeKnown) {
    auto* page = new AccountPage(account, webmailTypeKnown, tabs_);
    if (pagesMade_)
        page->createWidgets();
    // A tab shows the account name as text: "&" must not become a mnemonic.
    QString name = gui::qs(account.name);
    name.replace(QLatin1Char('&'), QStringLiteral("&&"));
    tabs_->addTab(page, name);
    return page;
}

void TrayWindow::removeAccountPage(int pageIndex) {
    if (AccountPage* page = pageAt(pageIndex)) {
        tabs_->removeTab(pageIndex);
        delete page;
    }
}

AccountPage* TrayWindow::pageAt(int pageIndex) const {
    if (pageIndex < 1 || pageIndex >= tabs_->count())
        return nullptr;
    return qobject_cast<AccountPage*>(tabs_->widget(pageIndex));
}

AccountPage* TrayWindow::pageByTimerId(int timerId) const {
    for (int i = 1; i < tabs_->count(); ++i) {
        auto* page = qobject_cast<AccountPage*>(tabs_->widget(i));
        if (page && page->timerId() == timerId)
            return page;
    }
    return nullptr;
}

int TrayWindow::accountPageCount() const {
    return tabs_->count() - 1;
}

void TrayWindow::setNewMailImage(int pageIndex, bool on) {
    if (pageIndex >= 1 && pageIndex < tabs_->count())
        tabs_->setTabIcon(pageIndex, on ? IconSet::newMailTab() : QIcon());
}

bool TrayWindow::hasNewMailImage(int pageIndex) const {
    return pageIndex >= 1 && pageIndex < tabs_->count() && !tabs_->tabIcon(pageIndex).isNull();
}

void TrayWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    grip_->move(width() - grip_->width(), height() - grip_->height());
    grip_->raise();
}

void TrayWindow::closeEvent(QCloseEvent* event) {
    if (closing_) {
        event->accept();
        return;
    }
    event->ignore();
    emit hideRequested();
}

void TrayWindow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            emit hideRequested();
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

void TrayWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The window system moves the window where it can (Wayland allows
    // nothing else); elsewhere the window follows the pointer itself.
    if (windowHandle() && windowHandle()->startSystemMove())
        return;
    dragging_ = true;
    dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void TrayWindow::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_ && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - dragOffset_);
    else
        QWidget::mouseMoveEvent(event);
}

void TrayWindow::mouseReleaseEvent(QMouseEvent* event) {
    dragging_ = false;
    QWidget::mouseReleaseEvent(event);
}

}  // namespace viv::murex
