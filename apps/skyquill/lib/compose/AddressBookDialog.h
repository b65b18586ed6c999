#pragma once
// The address book dialog: the book as a list with check boxes; the checked
// entries become recipients for the To box at OK. Add, edit (double click,
// or Modify...), delete and sorting by a column; the book is saved when the
// dialog closes after a change.
#include <QDialog>
#include <string>
#include <vector>

#include "composer/AddressBookList.h"
#include "platform/ProfileFile.h"

class QTableView;

namespace viv::skyquill {

class AddressBookModel;

class AddressBookDialog : public QDialog {
    Q_OBJECT
  public:
    explicit AddressBookDialog(std::string folder, QWidget* parent = nullptr);
    ~AddressBookDialog() override;

    // The recipient texts of the checked rows, in row order (valid after OK).
    const std::vector<std::string>& chosen() const { return chosen_; }

    void done(int result) override;

  private:
    void addEntry();
    void editEntry(int row);
    void editCurrent();
    void deleteSelected();
    void sortBy(int column);

    ProfileFile settings_;
    composer::AddressBookList list_;
    AddressBookModel* model_ = nullptr;
    QTableView* view_ = nullptr;
    std::vector<std::string> chosen_;
};

}  // namespace viv::skyquill
