/*
 * Process-wide coder registries behind one mutex. Each registry is a list of name and factory
 * pairs with names compared without case: setEntry removes any entry of a name and then appends,
 * and findEntry returns the first match. The constructor fills the standard entries, and
 * setAutoFolding adds or removes "7bit" and "8bit". Lookups copy the factory under the lock and
 * call it only after the lock is released.
 */
#include "mail/mime/MimeSettings.h"

#include "base/Strings.h"
#include "mail/mime/AddressFieldCoder.h"
#include "mail/mime/Base64Coder.h"
#include "mail/mime/LineFoldCoder.h"
#include "mail/mime/ParameterFieldCoder.h"
#include "mail/mime/PlainCoder.h"
#include "mail/mime/PlainFieldCoder.h"
#include "mail/mime/QuotedPrintableCoder.h"
#include "mail/mime/TextFieldCoder.h"

namespace viv::mime {

namespace {

template <class Factory>
void setEntry(std::vector<std::pair<std::string, Factory>>& list, std::string_view name, Factory factory) {
    // Removing first keeps one entry per name, so registering a name again replaces it; a null
    // factory leaves the name removed.
    std::erase_if(list, [&](const auto& e) { return iequals(e.first, name); });
    if (factory)
        list.emplace_back(std::string(name), factory);
}

template <class Factory>
Factory findEntry(const std::vector<std::pair<std::string, Factory>>& list, std::string_view name) {
    // A linear search; with setEntry keeping names unique, the first match is the only one.
    for (const auto& e : list)
        if (iequals(e.first, name))
            return e.second;
    return nullptr;
}

}  // namespace

MimeSettings& MimeSettings::instance() {
    // A function-local static is built once, on the first call, and C++ makes that first
    // construction safe across threads.
    static MimeSettings settings;
    return settings;
}

// "7bit" and "8bit" start without entries, so they resolve to the PlainCoder until
// setAutoFolding(true).
MimeSettings::MimeSettings() {
    transferCoders_ = {{"quoted-printable", &QuotedPrintableCoder::create}, {"base64", &Base64Coder::create}};
    for (const char* name : {"Subject", "Comments", "Content-Description"})
        fieldCoders_.emplace_back(name, &TextFieldCoder::create);
    for (const char* name :
         {"From", "To", "Resent-To", "Cc", "Resent-Cc", "Bcc", "Resent-Bcc", "Reply-To", "Resent-Reply-To"})
        fieldCoders_.emplace_back(name, &AddressFieldCoder::create);
    for (const char* name : {"Content-Type", "Content-Disposition"})
        fieldCoders_.emplace_back(name, &ParameterFieldCoder::create);
}

std::string MimeSettings::defaultCharset() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return defaultCharset_;
}

void MimeSettings::setDefaultCharset(std::string_view charset) {
    std::lock_guard<std::mutex> lock(mutex_);
    defaultCharset_ = std::string(charset);
}

void MimeSettings::setAutoFolding(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The atomic flag lets autoFolding() read without the lock, while the table change that goes
    // with it is made under the lock.
    autoFolding_ = on;
    TransferCoderFactory factory = on ? &LineFoldCoder::create : nullptr;
    setEntry(transferCoders_, "7bit", factory);
    setEntry(transferCoders_, "8bit", factory);
}

void MimeSettings::registerTransferCoder(std::string_view name, TransferCoderFactory factory) {
    std::lock_guard<std::mutex> lock(mutex_);
    setEntry(transferCoders_, name, factory);
}

void MimeSettings::registerFieldCoder(std::string_view name, FieldCoderFactory factory) {
    std::lock_guard<std::mutex> lock(mutex_);
    setEntry(fieldCoders_, name, factory);
}

std::unique_ptr<TransferCoder> MimeSettings::transferCoder(std::string_view encoding) const {
    // Example: " base64 " is looked up as "base64"; "" becomes "7bit".
    std::string_view name = trimView(encoding);
    if (name.empty())
        name = "7bit";
    TransferCoderFactory factory;
    {
        // The lock covers only the lookup, so a coder's construction never runs while the mutex is
        // held.
        std::lock_guard<std::mutex> lock(mutex_);
        factory = findEntry(transferCoders_, name);
    }
    return factory ? factory() : PlainCoder::create();
}

std::unique_ptr<FieldCoder> MimeSettings::fieldCoder(std::string_view fieldName) const {
    FieldCoderFactory factory;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        factory = findEntry(fieldCoders_, fieldName);
    }
    return factory ? factory() : PlainFieldCoder::create();
}

}  // namespace viv::mime
