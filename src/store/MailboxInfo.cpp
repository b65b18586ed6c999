/*
 * Builds the figures for a mailbox's information dialog and the record list they come from.
 * readMailList locks the pair, repairs an interrupted compaction and reads every index record in
 * order; one failed read discards the whole list. mailboxInformation counts those records into
 * live and deleted totals and adds the on-disk sizes of both files. The text helpers format the
 * counts with comma-grouped byte figures.
 */
#include "store/MailboxInfo.h"

#include <sys/stat.h>

#include "base/Strings.h"
#include "store/MailboxFile.h"
#include "store/MailboxPaths.h"
#include "store/PairLock.h"

namespace viv::store {

std::string groupDigits(int64_t n) {
    bool negative = n < 0;
    // Negating in unsigned arithmetic keeps the most negative int64 representable.
    uint64_t u = negative ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    std::string digits = std::to_string(u);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit that has a multiple of three digits after it: for 1234567
        // that is before the 2 and the 5, giving 1,234,567.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out.push_back(',');
        out.push_back(digits[i]);
    }
    return negative ? "-" + out : out;
}

std::string totalSizeText(const MailboxInformation& info) {
    return groupDigits(info.totalBytes) + " bytes";
}

std::string liveItemsText(const MailboxInformation& info) {
    return format("%lld items %s bytes", static_cast<long long>(info.liveCount),
                  groupDigits(info.liveBytes).c_str());
}

std::string deletedItemsText(const MailboxInformation& info) {
    return format("%lld items %s bytes", static_cast<long long>(info.deletedCount),
                  groupDigits(info.deletedBytes).c_str());
}

Result<std::vector<MailRecord>> readMailList(const std::string& indexPath) {
    PairLock lock(indexPath);
    if (!lock.locked())
        return makeError(kErrNoData, "Failed to read mail list.", ErrorKind::LocalFile);
    finishInterruptedCompaction(indexPath);
    MailboxFile box;
    Status st = box.openIndex(indexPath);
    if (!st)
        return st.error();
    std::vector<MailRecord> list;
    list.reserve(static_cast<size_t>(box.count()));
    for (int32_t n = 1; n <= box.count(); ++n) {
        Result<MailRecord> r = box.readRecord(n);
        if (!r)
            return r.error();
        list.push_back(*r);
    }
    return list;
}

Result<MailboxInformation> mailboxInformation(const std::string& indexPath) {
    Result<std::vector<MailRecord>> list = readMailList(indexPath);
    if (!list)
        return list.error();
    MailboxInformation info;
    info.name = displayNameOf(indexPathOf(indexPath));
    info.indexPath = indexPathOf(indexPath);
    info.dataPath = dataPathOf(indexPath);
    struct stat st;
    // A file that cannot be stat'ed, such as a missing data file, adds nothing to the total.
    if (::stat(info.indexPath.c_str(), &st) == 0)
        info.totalBytes += st.st_size;
    if (::stat(info.dataPath.c_str(), &st) == 0)
        info.totalBytes += st.st_size;
    for (const MailRecord& r : *list) {
        // A zero or negative size still counts the record but adds no bytes.
        int64_t size = r.dataSize > 0 ? r.dataSize : 0;
        if (r.isDeleted()) {
            ++info.deletedCount;
            info.deletedBytes += size;
        } else {
            ++info.liveCount;
            info.liveBytes += size;
        }
    }
    return info;
}

}  // namespace viv::store
