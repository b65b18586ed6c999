/*
 * Frameless report window whose pages sit in pages_, with the alarm page always at index 0 and the
 * account pages from index 1. The tab sheet and the page widgets are made lazily, on the first
 * show or when tabs() is asked for. Until then the current page and the new-mail flags are kept in
 * pages_ and currentPage_ and applied when the tabs appear. Enter, Escape, OK and a close all
 * become hideRequested, except a close once closing_ is set. With no frame, a left-button drag
 * moves the window and a corner grip resizes it.
 */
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

// The window has no title bar, so moving and resizing are done by the mouse handlers and the grip.
TrayWindow::TrayWindow(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    setWindowTitle(QString::fromLatin1(Scheduler::kTitle));
    setWindowIcon(IconSet::program());
    setMinimumSize(kMinWidth, kMinHeight);
    setAutoFillBackground(true);

    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(9, 7, 9, 9);
    layout_->setSpacing(6);
    // The pages wait in the window; the tab sheet takes them when it is made.
    alarmPage_ = new AlarmPage(this);
    alarmPage_->hide();
    pages_.push_back({alarmPage_, QString::fromLatin1(AlarmPage::kTabText)});

    // The strip left of OK is kept empty for the banner.
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    // The stretch pushes OK to the right end of the bottom row.
    bottom->addStretch(1);
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    gui::nameAfterText(ok_, ok_->text());
    ok_->setMinimumWidth(107);
    connect(ok_, &QPushButton::clicked, this, &TrayWindow::hideRequested);
    bottom->addWidget(ok_, 0, Qt::AlignVCenter);
    layout_->addLayout(bottom);
    // The grip sits in the corner itself, outside the margins of the layout.
    grip_ = new QSizeGrip(this);
    // Only sized here; resizeEvent puts the grip in the corner at every resize.
    grip_->resize(grip_->sizeHint());
}

// The size is raised to the minimum. A position that is negative or within 50 px of the far edge
// is moved to the right (20 px in) or the bottom. Example: available 0,0 to 1920x1040, stored x
// 1900, y -1, 400x300: x = 1920-400-20 = 1500, y = 1040-300 = 740.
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
    // Without a primary screen a 1024x768 area is assumed.
    QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    setGeometry(initialGeometry(stored, available));
}

WindowPlacement TrayWindow::placement() const {
    QRect g = geometry();
    return WindowPlacement{g.x(), g.y(), g.width(), g.height()};
}

// Runs once. It adds every waiting page in order, restores the new-mail icons and the current
// page, and puts the tabs at the top of the layout with stretch 1.
void TrayWindow::makeTabs() {
    if (tabs_)
        return;
    tabs_ = new QTabWidget(this);
    tabs_->setAccessibleName(QStringLiteral("Report"));
    for (const Page& p : pages_) {
        const int i = tabs_->addTab(p.widget, p.text);
        if (p.newMail)
            tabs_->setTabIcon(i, IconSet::newMailTab());
    }
    tabs_->setCurrentIndex(currentPage_);
    layout_->insertWidget(0, tabs_, 1);
}

QTabWidget* TrayWindow::tabs() const {
    // Asking for the tab sheet is a use of it; the window is never a constant
    // object, only seen through constant references.
    const_cast<TrayWindow*>(this)->makeTabs();
    return tabs_;
}

// An out-of-range index is ignored; before the tabs exist the index is only remembered.
void TrayWindow::setCurrentPage(int pageIndex) {
    if (pageIndex < 0 || pageIndex >= pageCount())
        return;
    currentPage_ = pageIndex;
    if (tabs_)
        tabs_->setCurrentIndex(pageIndex);
}

void TrayWindow::setVisible(bool visible) {
    // On the first show every page creates its widgets, the alarm page and then account pages 1 to
    // accountPageCount. After that, addAccountPage creates them at once.
    if (visible && !pagesMade_) {
        makeTabs();
        pagesMade_ = true;
        alarmPage_->createWidgets();
        for (int i = 1; i <= accountPageCount(); ++i) pageAt(i)->createWidgets();
    }
    QWidget::setVisible(visible);
}

AccountPage* TrayWindow::addAccountPage(const MailAccount& account, bool webmailTypeKnown) {
    auto* page = new AccountPage(account, webmailTypeKnown, this);
    page->hide();
    if (pagesMade_)
        page->createWidgets();
    // A tab shows the account name as text: "&" must not become a mnemonic.
    QString name = gui::qs(account.name);
    // "R&D" becomes "R&&D", which the tab shows as "R&D".
    name.replace(QLatin1Char('&'), QStringLiteral("&&"));
    pages_.push_back({page, name});
    if (tabs_)
        tabs_->addTab(page, name);
    return page;
}

// pageAt refuses index 0, so the alarm page can never be removed. Without tabs, for pages alarm,
// A, B, C with current 3: removing 1 gives 2 (C stays in front), and removing 3 gives 2 (B takes
// its place).
void TrayWindow::removeAccountPage(int pageIndex) {
    if (AccountPage* page = pageAt(pageIndex)) {
        pages_.erase(pages_.begin() + pageIndex);
        if (tabs_) {
            tabs_->removeTab(pageIndex);
            currentPage_ = tabs_->currentIndex();
        } else if (pageIndex < currentPage_ || currentPage_ >= pageCount()) {
            // As the tab sheet would: the same page stays in front, or the
            // one that takes the removed page's place.
            --currentPage_;
        }
        delete page;
    }
}

AccountPage* TrayWindow::pageAt(int pageIndex) const {
    if (pageIndex < 1 || pageIndex >= pageCount())
        return nullptr;
    // qobject_cast gives null for a widget that is not an AccountPage.
    return qobject_cast<AccountPage*>(pages_[static_cast<size_t>(pageIndex)].widget);
}

AccountPage* TrayWindow::pageByTimerId(int timerId) const {
    for (int i = 1; i < pageCount(); ++i) {
        AccountPage* page = pageAt(i);
        if (page && page->timerId() == timerId)
            return page;
    }
    return nullptr;
}

int TrayWindow::accountPageCount() const {
    return pageCount() - 1;
}

void TrayWindow::setNewMailImage(int pageIndex, bool on) {
    if (pageIndex < 1 || pageIndex >= pageCount())
        return;
    // The flag is kept even without tabs so that makeTabs can show the icon later.
    pages_[static_cast<size_t>(pageIndex)].newMail = on;
    if (tabs_)
        tabs_->setTabIcon(pageIndex, on ? IconSet::newMailTab() : QIcon());
}

bool TrayWindow::hasNewMailImage(int pageIndex) const {
    return pageIndex >= 1 && pageIndex < pageCount() && pages_[static_cast<size_t>(pageIndex)].newMail;
}

void TrayWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Raised so that the grip stays above the tab sheet in the corner.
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

// Example of the manual drag: pointer at 500,300 and frame top-left at 400,250 give an offset of
// 100,50, so a pointer at 520,310 moves the window to 420,260.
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
    // Any release ends a manual drag, whichever button it comes from.
    dragging_ = false;
    QWidget::mouseReleaseEvent(event);
}

}  // namespace viv::murex
