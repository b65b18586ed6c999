/*
 * Edits one address entry with two length-bounded line edits and an editable group box filled from
 * the book's group list. The values are copied into row_ only when OK is accepted, so after Cancel
 * row() still returns the initial values.
 */
#include "skyquill/lib/compose/AddressEntryDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QValidator>

#include "qtsupport/Accessibility.h"
#include "qtsupport/QtText.h"

namespace viv::skyquill {

namespace {

// The book stores at most 34 bytes of a name and 99 of an address.
constexpr int kNameLimit = 34;
constexpr int kAddressLimit = 99;

// The limits are bytes of the stored text, not characters: a name of
// multi-byte characters would otherwise be cut inside a character.
class ByteLimit : public QValidator {
  public:
    ByteLimit(int limit, QObject* parent) : QValidator(parent), limit_(limit) {}
    // Invalid makes the line edit refuse the keystroke or paste. For example, 20 two-byte
    // characters are 40 bytes, over the 34-byte name limit, although they are within
    // setMaxLength's character count.
    State validate(QString& input, int&) const override {
        return input.toUtf8().size() <= limit_ ? Acceptable : Invalid;
    }

  private:
    int limit_;
};

void addRow(QFormLayout* form, const QString& label, QWidget* field) {
    auto* l = new QLabel(label);
    gui::linkLabel(l, field);
    form->addRow(l, field);
}

}  // namespace

AddressEntryDialog::AddressEntryDialog(const std::vector<std::string>& groups,
                                       const composer::AddressRow& initial, QWidget* parent)
    : QDialog(parent), row_(initial) {
    setWindowTitle(tr("Address"));
    name_ = new QLineEdit(gui::qs(initial.name), this);
    name_->setObjectName("name");
    // setMaxLength counts characters and the validator counts UTF-8 bytes, so for ASCII text the
    // two limits are the same.
    name_->setMaxLength(kNameLimit);
    name_->setValidator(new ByteLimit(kNameLimit, name_));
    address_ = new QLineEdit(gui::qs(initial.address), this);
    address_->setObjectName("address");
    address_->setMaxLength(kAddressLimit);
    address_->setValidator(new ByteLimit(kAddressLimit, address_));
    group_ = new QComboBox(this);
    group_->setObjectName("group");
    group_->setEditable(true);
    // NoInsert keeps a typed group out of the drop-down list, but currentText() still returns it
    // at OK.
    group_->setInsertPolicy(QComboBox::NoInsert);
    for (const auto& g : groups) group_->addItem(gui::qs(g));
    // A stored group is shown even when the list does not contain it. With no stored group the
    // first listed group is chosen, and with no groups at all the box stays empty.
    if (!initial.group.empty())
        group_->setCurrentText(gui::qs(initial.group));
    else if (group_->count() > 0)
        group_->setCurrentIndex(0);

    auto* form = new QFormLayout;
    addRow(form, tr("&Name:"), name_);
    addRow(form, tr("&E-mail:"), address_);
    addRow(form, tr("&Group:"), group_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &AddressEntryDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &AddressEntryDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void AddressEntryDialog::accept() {
    row_.name = gui::toStd(name_->text());
    row_.address = gui::toStd(address_->text());
    row_.group = gui::toStd(group_->currentText());
    QDialog::accept();
}

}  // namespace viv::skyquill
