#pragma once
// Process-wide MIME settings: the default charset of written fields, the
// folding switch and the registries that map encodings and field names to
// their coders. Safe to use from several threads.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mail/mime/FieldCoder.h"
#include "mail/mime/TransferCoder.h"

namespace viv::mime {

class MimeSettings {
  public:
    static MimeSettings& instance();

    std::string defaultCharset() const;
    void setDefaultCharset(std::string_view charset);

    bool autoFolding() const { return autoFolding_.load(); }
    // On: "7bit" and "8bit" content is written through the LineFoldCoder and
    // header values are unfolded on reading. Off removes those two entries.
    void setAutoFolding(bool on);

    // Registering a name first removes any entry of that name (case ignored);
    // a null factory only removes.
    void registerTransferCoder(std::string_view name, TransferCoderFactory factory);
    void registerFieldCoder(std::string_view name, FieldCoderFactory factory);

    // The coder for a Content-Transfer-Encoding value (empty counts as
    // "7bit"); the PlainCoder when none is registered. Never null.
    std::unique_ptr<TransferCoder> transferCoder(std::string_view encoding) const;
    // The coder for a field name; the PlainFieldCoder when none is registered.
    std::unique_ptr<FieldCoder> fieldCoder(std::string_view fieldName) const;

  private:
    MimeSettings();

    mutable std::mutex mutex_;
    std::string defaultCharset_;
    std::atomic<bool> autoFolding_{false};
    std::vector<std::pair<std::string, TransferCoderFactory>> transferCoders_;
    std::vector<std::pair<std::string, FieldCoderFactory>> fieldCoders_;
};

}  // namespace viv::mime
