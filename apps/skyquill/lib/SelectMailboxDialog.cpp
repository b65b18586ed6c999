/*
 * Offers the given mailbox names in a combo box, in their order, above OK and Cancel buttons;
 * chosen reads the current item.
 */
#include "skyquill/lib/SelectMailboxDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "qtsupport/Accessibility.h"
#include "qtsupport/DialogButtons.h"
#include "qtsupport/QtText.h"

namespace viv::skyquill {

SelectMailboxDialog::SelectMailboxDialog(const std::vector<std::string>& names, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle("Select Mailbox");
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel("Move selected items to below mailbox.");
    box_ = new QComboBox;
    for (const std::string& n : names) box_->addItem(gui::qs(n));
    gui::linkLabel(label, box_);
    layout->addWidget(label);
    layout->addWidget(box_);
    layout->addWidget(gui::okCancelButtons(this));
}

std::optional<std::string> SelectMailboxDialog::chosen() const {
    // The combo box selects its first item once one is added, so the index is negative only when
    // names was empty.
    if (box_->currentIndex() < 0)
        return std::nullopt;
    return gui::toStd(box_->currentText());
}

}  // namespace viv::skyquill
