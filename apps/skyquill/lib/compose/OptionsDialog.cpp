/*
 * Shows the compose window's settings in an editable form and saves them only when OK succeeds.
 * The constructor fills each field from a private copy of the settings. The Authentication and SSL
 * boxes enable or disable the fields that depend on them, and switching SSL also moves the port.
 * The Signature and mail-handler buttons act at once, apart from OK or Cancel. accept builds an
 * edited copy from the fields and passes both the old and the new values to saveComposerOptions.
 * It replaces settings_ only after that write succeeds.
 */
#include "skyquill/lib/compose/OptionsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "composer/ComposerOptions.h"
#include "composer/MailHandler.h"
#include "platform/Files.h"
#include "platform/ProgramFolder.h"
#include "qtsupport/Accessibility.h"
#include "qtsupport/QtText.h"
#include "skyquill/lib/compose/ComposePrompts.h"
#include "skyquill/lib/compose/SignatureDialog.h"

namespace viv::skyquill {

namespace {

// A limit of 0 or less leaves the line edit's own maximum length in place. The login name and
// password fields are built this way, so only the name, e-mail and server fields are capped at
// kOptionTextLimit.
QLineEdit* textField(QWidget* parent, const char* objectName, const std::string& value, int limit) {
    auto* edit = new QLineEdit(gui::qs(value), parent);
    edit->setObjectName(objectName);
    if (limit > 0)
        edit->setMaxLength(limit);
    return edit;
}

// Builds a check box in its stored state and names it after its label text through the
// accessibility helper.
QCheckBox* checkField(QWidget* parent, const char* objectName, const QString& text, bool checked) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(objectName);
    box->setChecked(checked);
    gui::nameAfterText(box, text);
    return box;
}

// Creates a label and links it to its field before adding the pair as one form row. The label has
// no parent until the layout is installed on the dialog.
void addRow(QFormLayout* form, const QString& label, QWidget* field) {
    auto* l = new QLabel(label);
    gui::linkLabel(l, field);
    form->addRow(l, field);
}

}  // namespace

// The settings copy is moved into settings_, so later edits in the dialog never touch the caller's
// object. Fields that have no widget here keep their values through accept.
OptionsDialog::OptionsDialog(composer::ComposerSettings current, std::string folder, QWidget* parent)
    : QDialog(parent), settings_(std::move(current)), folder_(std::move(folder)) {
    setWindowTitle(tr("Options"));
    const int limit = composer::kOptionTextLimit;
    name_ = textField(this, "name", settings_.name, limit);
    email_ = textField(this, "email", settings_.email, limit);
    server_ = textField(this, "server", settings_.smtp, limit);
    useLogin_ = checkField(this, "useLogin", tr("Use &Authentication"), settings_.useLogin);
    loginName_ = textField(this, "loginName", settings_.loginName, 0);
    password_ = textField(this, "password", settings_.password, 0);
    password_->setEchoMode(QLineEdit::Password);
    signature_ = checkField(this, "signature", tr("Use si&gnature"), settings_.signature);
    gdiFont_ = checkField(this, "gdiFont", tr("Use &Windows font"), settings_.gdiFont);
    charset_ = new QComboBox(this);
    charset_->setObjectName("charset");
    // The builder writes every mail in this one character set; the list
    // only shows it.
    charset_->addItem(QStringLiteral("euc-kr"));
    saveMail_ = checkField(this, "saveMail", tr("Save after s&ending"), settings_.saveMail);
    port_ = new QSpinBox(this);
    port_->setObjectName("port");
    port_->setRange(1, 65535);
    // A stored port outside 1 to 65535 falls back to kPlainSmtpPort instead of being clamped by
    // the spin box. For example, a stored 0 shows the plain port rather than 1.
    port_->setValue(settings_.port >= 1 && settings_.port <= 65535 ? settings_.port
                                                                   : composer::kPlainSmtpPort);
    useSsl_ = checkField(this, "useSsl", tr("Use secure connection (SS&L)"), settings_.useSsl);
    acceptCert_ = checkField(this, "acceptCert", tr("Accept the server's certificate without chec&king it"),
                             settings_.acceptCert);

    auto* form = new QFormLayout;
    addRow(form, tr("&Name:"), name_);
    addRow(form, tr("E-&mail:"), email_);
    addRow(form, tr("Se&rver:"), server_);
    form->addRow(useLogin_);
    addRow(form, tr("&User ID:"), loginName_);
    addRow(form, tr("&Password:"), password_);
    auto* signatureButton = new QPushButton(tr("Signa&ture..."), this);
    signatureButton->setObjectName("signatureButton");
    gui::nameAfterText(signatureButton, signatureButton->text());
    auto* signatureRow = new QHBoxLayout;
    signatureRow->addWidget(signature_);
    signatureRow->addWidget(signatureButton);
    signatureRow->addStretch();
    form->addRow(signatureRow);
    form->addRow(gdiFont_);
    addRow(form, tr("&Character set encoding:"), charset_);
    form->addRow(saveMail_);
    auto* portHint = new QLabel(tr("Normal: 25, SSL: 465"), this);
    auto* portRow = new QHBoxLayout;
    portRow->addWidget(port_);
    portRow->addWidget(portHint);
    portRow->addStretch();
    auto* portLabel = new QLabel(tr("P&ort Number:"), this);
    gui::linkLabel(portLabel, port_);
    form->addRow(portLabel, portRow);
    form->addRow(useSsl_);
    form->addRow(acceptCert_);

    auto* registerButton = new QPushButton(tr("Set as &default mail handler."), this);
    registerButton->setObjectName("registerButton");
    gui::nameAfterText(registerButton, registerButton->text());
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(registerButton, 0, Qt::AlignLeft);
    layout->addWidget(buttons);

    connect(useLogin_, &QCheckBox::toggled, this, &OptionsDialog::updateEnabled);
    connect(useSsl_, &QCheckBox::toggled, this, &OptionsDialog::sslSwitched);
    connect(signatureButton, &QPushButton::clicked, this, &OptionsDialog::openSignature);
    connect(registerButton, &QPushButton::clicked, this, &OptionsDialog::registerHandler);
    connect(buttons, &QDialogButtonBox::accepted, this, &OptionsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &OptionsDialog::reject);
    // The toggled signals fire only on a change, so this first call makes the login, password and
    // certificate fields match the stored check states.
    updateEnabled();
}

void OptionsDialog::updateEnabled() {
    loginName_->setEnabled(useLogin_->isChecked());
    password_->setEnabled(useLogin_->isChecked());
    acceptCert_->setEnabled(useSsl_->isChecked());
}

void OptionsDialog::sslSwitched(bool on) {
    // portAfterSslSwitch derives the new port from the current one and the new SSL state. The port
    // is set before the enabled states are refreshed.
    port_->setValue(composer::portAfterSslSwitch(port_->value(), on));
    updateEnabled();
}

void OptionsDialog::openSignature() {
    // The dialog runs modally and writes the signature file on its own OK. Cancelling Options
    // afterwards does not undo that write.
    SignatureDialog dialog(folder_, this);
    dialog.exec();
}

void OptionsDialog::registerHandler() {
    // Any failure stays silent; only a complete registration is confirmed.
    if (composer::registerMailHandler(siblingProgram("skyquill")))
        showComposeInformation(this, QString::fromUtf8(composer::kHandlerRegistered));
}

void OptionsDialog::accept() {
    // Starts from a copy of settings_, so any setting without a field is saved unchanged. The
    // character set box is not read.
    composer::ComposerSettings edited = settings_;
    edited.name = gui::toStd(name_->text());
    edited.email = gui::toStd(email_->text());
    edited.smtp = gui::toStd(server_->text());
    edited.useLogin = useLogin_->isChecked();
    edited.loginName = gui::toStd(loginName_->text());
    edited.password = gui::toStd(password_->text());
    edited.signature = signature_->isChecked();
    edited.gdiFont = gdiFont_->isChecked();
    edited.saveMail = saveMail_->isChecked();
    edited.port = port_->value();
    edited.useSsl = useSsl_->isChecked();
    edited.acceptCert = acceptCert_->isChecked();
    ProfileFile file(joinPath(folder_, composer::kSettingsName));
    // saveComposerOptions receives both the old and the edited settings. If it fails, the error is
    // shown and settings_ keeps the old values, so settings() still returns what was there before
    // OK.
    if (Status saved = composer::saveComposerOptions(file, settings_, edited); !saved) {
        showComposeError(this, gui::qs(saved.error().text));
        return;
    }
    settings_ = std::move(edited);
    QDialog::accept();
}

}  // namespace viv::skyquill
