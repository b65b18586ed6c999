#pragma once
// One account's page of the report window: its kind, the status line, the
// Delete / View / Run External buttons and the list of the mails the last
// check found. The page shows and asks; what a command does is decided by
// PageCommands.
// The page's state (status, list rows, column widths) lives in the page
// itself; its child widgets are made the first time they are needed: when
// the page is about to be seen, or when one of them is asked for. A tray
// program whose report window stays hidden then never lays out text, and
// never loads the fonts and shaping tables that would take.
#include <QWidget>
#include <functional>
#include <vector>

#include "checker/MailAccount.h"
#include "murex/lib/MailListModel.h"
#include "murex/lib/PageCommand.h"

class QLabel;
class QMenu;
class QToolButton;
class QTreeView;

namespace viv::murex {

// The status line's colour: black, blue, red.
enum class PageStatus { NoNewMail = 0, NewMail = 1, Error = 2 };

class AccountPage : public QWidget {
    Q_OBJECT
  public:
    static constexpr const char* kNotChecked = "Not checked.";
    // Column widths without a stored COLUMN: From, Subject, Date, Size.
    static const std::vector<int>& defaultColumnWidths();

    AccountPage(const MailAccount& account, bool webmailTypeKnown, QWidget* parent = nullptr);

    int timerId() const { return timerId_; }
    AccountKind kind() const { return kind_; }
    bool isWebmail() const { return kind_ == AccountKind::Webmail; }

    MailListModel& model() { return model_; }
    const MailListModel& model() const { return model_; }
    // The child widgets, made here when they do not exist yet.
    QTreeView* list() const {
        ensureWidgets();
        return list_;
    }
    QLabel* statusLabel() const {
        ensureWidgets();
        return status_;
    }
    QToolButton* deleteButton() const {
        ensureWidgets();
        return deleteButton_;
    }
    QToolButton* viewButton() const {
        ensureWidgets();
        return viewButton_;
    }
    QToolButton* runButton() const {
        ensureWidgets();
        return runButton_;
    }

    // Makes the child widgets now (once); the report window calls it before
    // it shows.
    void createWidgets();
    bool hasWidgets() const { return hasWidgets_; }
    // A page that comes on screen at once (a window of its own, or in a
    // shown parent) makes its widgets first.
    void setVisible(bool visible) override;

    void setStatus(const QString& text, PageStatus status);
    QString statusText() const;
    PageStatus status() const { return statusKind_; }

    // Selected rows, in list order.
    std::vector<size_t> selectedRows() const;
    bool hasSelection() const;
    void selectRows(const std::vector<int>& rows);

    // Whether the worker is busy and whether this page's account is: asked
    // when the menu is built and when a header is clicked.
    void setBusyQueries(std::function<bool()> workerBusy, std::function<bool()> accountBusy);

    // The context menu as it would open now (items greyed by the rules), for
    // the caller to show. Its actions carry their PageCommand.
    QMenu* buildContextMenu(QWidget* parent);

    // Column widths as shown now, and as the COLUMN text to store.
    std::vector<int> columnWidths() const;
    void applyColumnWidths(const std::string& storedText);

    // The text of a command on this page ("Web View", "Run Web Browser" on webmail).
    QString commandText(PageCommand c) const;

  signals:
    void commandRequested(viv::murex::PageCommand command);
    // A double click on the list (what it does depends on the kind).
    void listDoubleClicked();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void ensureWidgets() const;
    void createStatusRow();
    void createList();
    void showStatus();
    void onHeaderClicked(int section);
    void showContextMenu(const QPoint& pos);

    int timerId_;
    AccountKind kind_;
    bool webmailTypeKnown_;
    MailListModel model_;
    QLabel* kindIcon_ = nullptr;
    QLabel* status_ = nullptr;
    QString statusText_;
    PageStatus statusKind_ = PageStatus::NoNewMail;
    // The widths to give the columns; those of the header once it exists.
    std::vector<int> columnWidths_;
    QToolButton* deleteButton_ = nullptr;
    QToolButton* viewButton_ = nullptr;
    QToolButton* runButton_ = nullptr;
    QTreeView* list_ = nullptr;
    bool hasWidgets_ = false;
    std::function<bool()> workerBusy_;
    std::function<bool()> accountBusy_;
};

}  // namespace viv::murex
Q_DECLARE_METATYPE(viv::murex::PageCommand)
