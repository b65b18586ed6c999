#pragma once
// How an entity is written and read: the charset of field values that name
// none, the folding switch and the coder tables. Passed by value or const
// reference down to every coder, so that how one mail is written or read
// never depends on what another caller, on any thread, did before.
#include <memory>
#include <string>
#include <string_view>

#include "mail/mime/FieldCoder.h"
#include "mail/mime/MimeCoders.h"
#include "mail/mime/TransferCoder.h"

namespace viv::mime {

struct MimeOptions {
    // Charset of written field values that name none; empty writes such a
    // value as it is (unless folding is on).
    std::string defaultCharset;
    // On: "7bit" and "8bit" content is written through the LineFoldCoder,
    // header lines are folded past column 75 when written, and folded values
    // are unfolded when read. Off: content is copied and folded values keep
    // their line breaks.
    bool autoFolding = false;
    // Never null; shared, and copied before it is changed.
    std::shared_ptr<const MimeCoders> coders = MimeCoders::standard();

    // The coder for a Content-Transfer-Encoding value (trimmed; empty counts
    // as "7bit"): the LineFoldCoder for "7bit" and "8bit" with folding on,
    // otherwise the table's; the PlainCoder when the table has none. Never null.
    std::unique_ptr<TransferCoder> transferCoder(std::string_view encoding) const;
    // The coder for a field name; the PlainFieldCoder when the table has none.
    std::unique_ptr<FieldCoder> fieldCoder(std::string_view fieldName) const;

    // Change these options' own copy of the tables (see MimeCoders); options
    // that shared the tables before keep them unchanged.
    void setTransferCoder(std::string_view name, TransferCoderFactory factory);
    void setFieldCoder(std::string_view name, FieldCoderFactory factory);
};

}  // namespace viv::mime
