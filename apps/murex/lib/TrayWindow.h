#pragma once
// The report window: a frameless, resizable window holding the tab sheet (page
// 0 the alarms, then one page per account) and the "OK" button that hides it.
// It opens at the bottom right of the screen unless a stored place says
// otherwise, can be dragged by its empty area and resized by its grip. A
// close request, OK, Enter and Escape only ask for it to be hidden; the
// program decides (the scheduler's hide step).
// The tab sheet is made, and the pages make their widgets, when the window
// first shows (see AccountPage.h): a tab sheet lays out its tabs' text even
// while hidden, and until then the hidden window costs next to nothing.
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>
#include <vector>

#include "checker/CheckerSettings.h"
#include "checker/MailAccount.h"

class QPushButton;
class QSizeGrip;
class QTabWidget;
class QVBoxLayout;

namespace viv::murex {

class AccountPage;
class AlarmPage;

class TrayWindow : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kMinWidth = 469;
    static constexpr int kMinHeight = 200;

    explicit TrayWindow(QWidget* parent = nullptr);

    // Where the window opens: the stored size (at least the minimum) and
    // place; a left edge below 0 or beyond the usable width minus 50 becomes
    // the usable width minus the width minus 20, a top edge below 0 or beyond
    // the usable height minus 50 the usable height minus the height.
    static QRect initialGeometry(const WindowPlacement& stored, const QRect& available);
    void placeOnScreen(const WindowPlacement& stored);
    // The place and size to store at shut-down.
    WindowPlacement placement() const;

    // The tab sheet, made here when it does not exist yet.
    QTabWidget* tabs() const;
    // The page shown in front (0 the alarms, then the accounts); the window
    // need not have shown yet.
    void setCurrentPage(int pageIndex);
    // The alarm page and the account pages.
    int pageCount() const { return static_cast<int>(pages_.size()); }
    QPushButton* okButton() const { return ok_; }
    AlarmPage* alarmPage() const { return alarmPage_; }

    // Appends the page of an account (its page index is the tab's index).
    AccountPage* addAccountPage(const MailAccount& account, bool webmailTypeKnown);
    // Removes the page at `pageIndex` (1..n); later pages move down.
    void removeAccountPage(int pageIndex);
    // nullptr when there is none.
    AccountPage* pageAt(int pageIndex) const;
    AccountPage* pageByTimerId(int timerId) const;
    int accountPageCount() const;

    void setNewMailImage(int pageIndex, bool on);
    bool hasNewMailImage(int pageIndex) const;

    // From now on a close request closes the window (Exit).
    void allowClose() { closing_ = true; }

    // Showing makes the pages' widgets first.
    void setVisible(bool visible) override;

  signals:
    void hideRequested();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void makeTabs();

    // A page and what its tab shows, in tab order (0 the alarm page).
    struct Page {
        QWidget* widget = nullptr;
        QString text;
        bool newMail = false;
    };
    std::vector<Page> pages_;
    int currentPage_ = 0;
    QVBoxLayout* layout_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QPushButton* ok_ = nullptr;
    QSizeGrip* grip_ = nullptr;
    AlarmPage* alarmPage_ = nullptr;
    bool closing_ = false;
    bool pagesMade_ = false;  // the pages have their widgets, later ones get them at once
    bool dragging_ = false;
    QPoint dragOffset_;
};

}  // namespace viv::murex
