/*
 * Presents the referenced AddressBookList as a flat three-column table. The model holds no rows of
 * its own and reads list_ on every call, so any change to the list must go through change() or the
 * view shows stale rows. Only the Name column has a check box, and its state is kept in the list.
 */
#include "skyquill/lib/compose/AddressBookModel.h"

#include "qtsupport/QtText.h"

namespace viv::skyquill {

AddressBookModel::AddressBookModel(composer::AddressBookList& list, QObject* parent)
    : QAbstractTableModel(parent), list_(list) {}

int AddressBookModel::rowCount(const QModelIndex& parent) const {
    // A valid parent would mean a child level, and a flat table has none.
    return parent.isValid() ? 0 : static_cast<int>(list_.rows().size());
}

int AddressBookModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 3;
}

QVariant AddressBookModel::data(const QModelIndex& index, int role) const {
    // An index past the end of the list answers with an empty value instead of reading outside the
    // rows.
    if (!index.isValid() || static_cast<size_t>(index.row()) >= list_.rows().size())
        return {};
    const auto& row = list_.rows()[static_cast<size_t>(index.row())];
    // The tooltip repeats the cell text, so entries cut off by a narrow column can still be read.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        switch (index.column()) {
            case composer::AddressBookList::kName:
                return gui::qs(row.values.name);
            case composer::AddressBookList::kAddress:
                return gui::qs(row.values.address);
            case composer::AddressBookList::kGroup:
                return gui::qs(row.values.group);
        }
    }
    if (role == Qt::CheckStateRole && index.column() == composer::AddressBookList::kName)
        return row.checked ? Qt::Checked : Qt::Unchecked;
    return {};
}

bool AddressBookModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Only the check state of the Name column can be written; every other role or column returns
    // false.
    if (!index.isValid() || role != Qt::CheckStateRole || index.column() != composer::AddressBookList::kName)
        return false;
    list_.setChecked(static_cast<size_t>(index.row()),
                     static_cast<Qt::CheckState>(value.toInt()) == Qt::Checked);
    // Only this cell and role are announced, so the view redraws one check box instead of
    // resetting.
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags AddressBookModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == composer::AddressBookList::kName)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant AddressBookModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
        case composer::AddressBookList::kName:
            return tr("Name");
        case composer::AddressBookList::kAddress:
            return tr("E-mail");
        case composer::AddressBookList::kGroup:
            return tr("Group");
    }
    return {};
}

}  // namespace viv::skyquill
