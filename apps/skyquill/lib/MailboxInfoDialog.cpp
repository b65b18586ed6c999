/*
 * Shows a mailbox's name, file paths, size and mail counts as read-only labelled rows, with a
 * single OK button that accepts the dialog. The size and count texts come from store helpers, not
 * from formatting done here.
 */
#include "skyquill/lib/MailboxInfoDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "qtsupport/Accessibility.h"
#include "qtsupport/QtText.h"

namespace viv::skyquill {

MailboxInfoDialog::MailboxInfoDialog(const store::MailboxInformation& info, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle("Mailbox Information");
    auto* form = new QFormLayout(this);
    // Each row is a read-only line edit rather than a label, so its value can still be selected
    // and copied.
    auto row = [&](const char* label, const std::string& value) {
        auto* field = new QLineEdit(gui::qs(value));
        field->setReadOnly(true);
        auto* l = new QLabel(label);
        gui::linkLabel(l, field);
        form->addRow(l, field);
    };
    row("Mailbox:", info.name);
    row("Index file:", info.indexPath);
    row("Data file:", info.dataPath);
    row("Total size:", store::totalSizeText(info));
    row("Mails:", store::liveItemsText(info));
    row("Deleted mails:", store::deletedItemsText(info));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    // The OK text is given here explicitly, because this box is built directly rather than through
    // okCancelButtons.
    gui::nameAfterText(buttons->button(QDialogButtonBox::Ok), "OK");
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
}

}  // namespace viv::skyquill
