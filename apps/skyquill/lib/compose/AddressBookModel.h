#pragma once
// The address book dialog's list as an item model over the core's rows:
// columns "Name" (checkable: the chosen recipients), "E-mail" and "Group".
#include <QAbstractTableModel>

#include "composer/AddressBookList.h"

namespace viv::skyquill {

class AddressBookModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit AddressBookModel(composer::AddressBookList& list, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Runs a change of the rows (add, edit, delete, sort) and tells the views.
    template <class Change>
    void change(Change&& apply) {
        beginResetModel();
        apply(list_);
        endResetModel();
    }

  private:
    composer::AddressBookList& list_;
};

}  // namespace viv::skyquill
