/*
 * Keeps two name-to-factory lists, one for transfer encodings and one for header fields, each
 * searched linearly with case ignored. setEntry keeps at most one entry per name by erasing before
 * appending, and findEntry returns the first match or null. The standard set is built once on
 * first use and handed out as a shared pointer to const, so a caller wanting other coders must
 * copy it and change the copy.
 */
#include "mail/mime/MimeCoders.h"

#include "base/Strings.h"
#include "mail/mime/AddressFieldCoder.h"
#include "mail/mime/Base64Coder.h"
#include "mail/mime/ParameterFieldCoder.h"
#include "mail/mime/QuotedPrintableCoder.h"
#include "mail/mime/TextFieldCoder.h"

namespace viv::mime {

namespace {

template <class Factory>
void setEntry(std::vector<std::pair<std::string, Factory>>& list, std::string_view name, Factory factory) {
    // Every case-insensitive match is erased, so setting "Base64" after "base64" leaves one entry,
    // now at the end of the list.
    std::erase_if(list, [&](const auto& e) { return iequals(e.first, name); });
    if (factory)
        list.emplace_back(std::string(name), factory);
}

template <class Factory>
Factory findEntry(const std::vector<std::pair<std::string, Factory>>& list, std::string_view name) {
    for (const auto& e : list)
        if (iequals(e.first, name))
            return e.second;
    return nullptr;
}

std::shared_ptr<const MimeCoders> makeStandard() {
    auto coders = std::make_shared<MimeCoders>();
    coders->setTransferCoder("quoted-printable", &QuotedPrintableCoder::create);
    coders->setTransferCoder("base64", &Base64Coder::create);
    for (const char* name : {"Subject", "Comments", "Content-Description"})
        coders->setFieldCoder(name, &TextFieldCoder::create);
    for (const char* name :
         {"From", "To", "Resent-To", "Cc", "Resent-Cc", "Bcc", "Resent-Bcc", "Reply-To", "Resent-Reply-To"})
        coders->setFieldCoder(name, &AddressFieldCoder::create);
    for (const char* name : {"Content-Type", "Content-Disposition"})
        coders->setFieldCoder(name, &ParameterFieldCoder::create);
    return coders;
}

}  // namespace

const std::shared_ptr<const MimeCoders>& MimeCoders::standard() {
    // A function-local static is initialised only once, even when several threads make the first
    // call at the same time.
    static const std::shared_ptr<const MimeCoders> coders = makeStandard();
    return coders;
}

void MimeCoders::setTransferCoder(std::string_view name, TransferCoderFactory factory) {
    setEntry(transferCoders_, name, factory);
}

void MimeCoders::setFieldCoder(std::string_view name, FieldCoderFactory factory) {
    setEntry(fieldCoders_, name, factory);
}

TransferCoderFactory MimeCoders::findTransferCoder(std::string_view name) const {
    return findEntry(transferCoders_, name);
}

FieldCoderFactory MimeCoders::findFieldCoder(std::string_view name) const {
    return findEntry(fieldCoders_, name);
}

}  // namespace viv::mime
