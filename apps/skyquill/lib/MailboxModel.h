#pragma once
// The mailbox window's list: one row per mail of the current mailbox, newest
// first. The model holds only the record numbers in the order shown and reads
// a record from the index when a row is drawn (a few blocks are cached), so a
// mailbox of a million mails opens without a widget item or a record per row
// in memory.
#include <QAbstractTableModel>
#include <QIcon>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/Result.h"
#include "store/MailListLayout.h"
#include "store/MailListRows.h"
#include "store/MailboxPaths.h"

namespace viv::skyquill {

class MailboxModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit MailboxModel(QObject* parent = nullptr);
    ~MailboxModel() override;

    // Reads the list of the pair at indexPath: the mails not deleted, or in
    // the deleted view only the deleted ones, each with a check box. On
    // failure the list is empty and the error is returned.
    Status load(const std::string& indexPath, bool deletedView);
    // Empties the list (a removed mailbox).
    void clear();

    const std::string& indexPath() const { return indexPath_; }
    store::MailboxKind kind() const { return kind_; }
    bool deletedView() const { return deletedView_; }
    bool hasDeleted() const { return hasDeleted_; }
    void setHasDeleted() { hasDeleted_ = true; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The record number of a row, or 0.
    int32_t numberAt(int row) const;
    // The row showing a record number, or -1.
    int rowOf(int32_t number) const;
    // The record of a row, read from the index (cached).
    std::optional<store::MailRecord> recordAt(int row) const;

    // Sorts by the column, reversing that column's direction from its last
    // sort (each column starts ascending). Returns the direction used.
    Result<Qt::SortOrder> sortByColumn(int column);
    // Rows from `start` whose party or subject contains the text.
    Result<std::vector<size_t>> find(size_t start, bool inParty, bool inSubject,
                                     const std::string& text) const;

    // Drops the rows of these records (deleted or moved away).
    void removeNumbers(const std::vector<int>& numbers);
    // The record was marked read in the file: its image changes.
    void recordChanged(int32_t number);
    // The checked records of the deleted view.
    std::vector<int> checkedNumbers() const;

  private:
    const store::MailRecord* cachedRecord(int32_t number) const;

    std::string indexPath_;
    store::MailboxKind kind_ = store::MailboxKind::Inbox;
    bool deletedView_ = false;
    bool hasDeleted_ = false;
    std::unique_ptr<store::MailboxFile> index_;
    std::vector<int32_t> numbers_;
    std::unordered_set<int32_t> checked_;
    std::array<bool, store::kMailListColumns> descending_{};
    std::array<bool, store::kMailListColumns> sortedOnce_{};
    std::array<QIcon, 4> images_;
    // Blocks of records read from the index, by block number.
    mutable std::unordered_map<int32_t, std::vector<store::MailRecord>> cache_;
};

}  // namespace viv::skyquill
