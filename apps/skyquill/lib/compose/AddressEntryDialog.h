#pragma once
// The Address dialog of the address book: Name, E-mail and Group of one
// entry, read at OK.
#include <QDialog>
#include <string>
#include <vector>

#include "composer/AddressGroups.h"

class QComboBox;
class QLineEdit;

namespace viv::skyquill {

class AddressEntryDialog : public QDialog {
    Q_OBJECT
  public:
    // groups: the group list shown in the Group box, which also takes typed
    // text; initial: the entry's values (a new entry starts on the first group).
    AddressEntryDialog(const std::vector<std::string>& groups, const composer::AddressRow& initial,
                       QWidget* parent = nullptr);

    void accept() override;
    // The values as accepted.
    const composer::AddressRow& row() const { return row_; }

  private:
    composer::AddressRow row_;
    QLineEdit* name_ = nullptr;
    QLineEdit* address_ = nullptr;
    QComboBox* group_ = nullptr;
};

}  // namespace viv::skyquill
