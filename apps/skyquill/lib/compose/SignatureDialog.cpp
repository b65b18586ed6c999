/*
 * Edits the signature file of the given folder. The constructor reads the file with readSignature
 * and converts it with toEditorText for the box. accept converts the box's text back with
 * fromEditorText and writes it with writeSignature. A failed write is shown and leaves the dialog
 * open.
 */
#include "skyquill/lib/compose/SignatureDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "composer/EditorText.h"
#include "composer/SignatureFile.h"
#include "qtsupport/Accessibility.h"
#include "qtsupport/QtText.h"
#include "skyquill/lib/compose/ComposePrompts.h"

namespace viv::skyquill {

SignatureDialog::SignatureDialog(std::string folder, QWidget* parent)
    : QDialog(parent), folder_(std::move(folder)) {
    setWindowTitle(tr("Signature"));
    auto* label = new QLabel(tr("&Signature:"), this);
    text_ = new QPlainTextEdit(this);
    text_->setObjectName("signatureText");
    gui::linkLabel(label, text_);
    // If the read fails, the box stays empty, and pressing OK then writes empty text to the file.
    if (Result<std::string> sig = composer::readSignature(folder_))
        text_->setPlainText(gui::qs(composer::toEditorText(*sig)));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &SignatureDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SignatureDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(text_);
    layout->addWidget(buttons);
    resize(420, 260);
}

void SignatureDialog::accept() {
    // The text is converted back from the editor's form before it is written, so the file keeps
    // the form that readSignature expects.
    std::string text = composer::fromEditorText(gui::toStd(text_->toPlainText()));
    if (Status written = composer::writeSignature(folder_, text); !written) {
        showComposeError(this, gui::qs(written.error().text));
        return;
    }
    QDialog::accept();
}

}  // namespace viv::skyquill
