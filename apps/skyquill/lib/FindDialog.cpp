/*
 * Builds the Find form: a text field, plus From and Subject check boxes laid out in one row. All
 * three start from the previous request, and the accepting button reads "&Find". The caller runs
 * exec() and, on acceptance, reads the fields back through request().
 */
#include "skyquill/lib/FindDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "qtsupport/Accessibility.h"
#include "qtsupport/DialogButtons.h"
#include "qtsupport/QtText.h"

namespace viv::skyquill {

FindDialog::FindDialog(const FindRequest& last, QWidget* parent) : QDialog(parent) {
    setWindowTitle("Find");
    auto* form = new QFormLayout(this);
    text_ = new QLineEdit(gui::qs(last.text));
    auto* label = new QLabel("Find &what:");
    // Links the label to the field, so the "w" mnemonic in "Find &what:" reaches the text field.
    gui::linkLabel(label, text_);
    form->addRow(label, text_);
    from_ = new QCheckBox("F&rom");
    subject_ = new QCheckBox("&Subject");
    gui::nameAfterText(from_, from_->text());
    gui::nameAfterText(subject_, subject_->text());
    from_->setChecked(last.inFrom);
    subject_->setChecked(last.inSubject);
    auto* where = new QHBoxLayout;
    where->addWidget(from_);
    where->addWidget(subject_);
    where->addStretch();
    form->addRow(where);
    form->addRow(gui::okCancelButtons(this, "&Find"));
}

FindRequest FindDialog::request() const {
    // Values go in the order from, subject, text.
    return {from_->isChecked(), subject_->isChecked(), gui::toStd(text_->text())};
}

}  // namespace viv::skyquill
