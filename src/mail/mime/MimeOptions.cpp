/*
 * Resolves coders for one set of options. With folding on, "7bit" and "8bit" never reach the
 * table; every other name is looked up in the shared table. The setters swap in a changed copy of
 * that table, so any other options still holding the old table see no change.
 */
#include "mail/mime/MimeOptions.h"

#include "base/Strings.h"
#include "mail/mime/LineFoldCoder.h"
#include "mail/mime/PlainCoder.h"
#include "mail/mime/PlainFieldCoder.h"

namespace viv::mime {

std::unique_ptr<TransferCoder> MimeOptions::transferCoder(std::string_view encoding) const {
    std::string_view name = trimView(encoding);
    // Trims first, so " Base64 " is looked up as "Base64"; the lookup ignores case.
    if (name.empty())
        name = "7bit";
    if (autoFolding && (iequals(name, "7bit") || iequals(name, "8bit")))
        return LineFoldCoder::create();
    TransferCoderFactory factory = coders->findTransferCoder(name);
    return factory ? factory() : PlainCoder::create();
}

std::unique_ptr<FieldCoder> MimeOptions::fieldCoder(std::string_view fieldName) const {
    FieldCoderFactory factory = coders->findFieldCoder(fieldName);
    return factory ? factory() : PlainFieldCoder::create();
}

void MimeOptions::setTransferCoder(std::string_view name, TransferCoderFactory factory) {
    // Copy on write: the shared table is const and is never changed in place.
    auto copy = std::make_shared<MimeCoders>(*coders);
    copy->setTransferCoder(name, factory);
    coders = std::move(copy);
}

void MimeOptions::setFieldCoder(std::string_view name, FieldCoderFactory factory) {
    auto copy = std::make_shared<MimeCoders>(*coders);
    copy->setFieldCoder(name, factory);
    coders = std::move(copy);
}

}  // namespace viv::mime
