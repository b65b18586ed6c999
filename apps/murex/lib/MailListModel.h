#pragma once
// The rows of one account page's list. The model owns the page (its rows and
// what it remembers between operations, checker/MailPage.h); the view only
// shows it. Display texts are made in data(); sorting happens here, on the
// rows' values, through the core's list sort.
#include <QAbstractTableModel>
#include <vector>

#include "checker/ListSort.h"
#include "checker/MailPage.h"

namespace viv::murex {

class MailListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    static constexpr int kColumnCount = 4;
    // A row's text is shown up to this many characters: a hostile subject of
    // many kilobytes would only slow down every paint.
    static constexpr int kMaxShownChars = 512;

    explicit MailListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The column of a view section, and its title ("From", "Subject", "Date", "Size").
    static ListColumn columnOf(int section);
    static QString title(ListColumn column);

    const MailPage& page() const { return page_; }
    const MailListItem& row(int i) const { return page_.rows.at(static_cast<size_t>(i)); }

    // After a good check: the rows for the list mode (the outcome's items are used up).
    void showCheckResult(CheckOutcome& outcome, MailCheckType mailCheckType, bool webmail);
    // Rows a delete reports gone leave the list; the others keep their order.
    void removeDeletedRows(const std::vector<MailRowId>& deleted);
    // Every row leaves the list (the list mode changed).
    void clearRows();
    // Replaces the rows as they are (tests and start-up).
    void setRows(std::vector<MailListItem> rows);

    // A header click: sorts by the column (the same column again reverses the
    // direction; the first sort is descending). Refused, returning false,
    // while the account is busy or an operation uses the selection, because
    // the operation's rows must stay where they were.
    bool sortByHeader(ListColumn column, bool accountBusy);

    // A view, delete or save of the selected rows runs.
    bool selectionInUse() const { return selectionInUse_; }
    void setSelectionInUse(bool on) { selectionInUse_ = on; }

    // The selection of the operation about to start, and the user's answer to
    // deleting by number, for the worker's job.
    MailSelection pendingSelection() const { return pendingSelection_; }
    void setPendingSelection(MailSelection s) { pendingSelection_ = std::move(s); }
    // The delete-by-number question (see checker/MailPage.h).
    bool needsWithoutUidlQuestion() const { return viv::needsWithoutUidlQuestion(page_); }
    void noteWithoutUidlAnswer(bool yes) { viv::noteWithoutUidlAnswer(page_, yes); }
    bool withoutUidlConfirmed() const { return viv::withoutUidlConfirmed(page_); }
    void setUidlSupported(bool on) { page_.uidlSupported = on; }

    // The selection of rows `indices` (in the order given).
    MailSelection selectionOf(const std::vector<size_t>& indices) const {
        return viv::selectionOf(page_, indices);
    }

  private:
    MailPage page_;
    bool selectionInUse_ = false;
    MailSelection pendingSelection_;
};

}  // namespace viv::murex
