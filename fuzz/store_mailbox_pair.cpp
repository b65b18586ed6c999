// A mailbox pair made of untrusted bytes: the first two bytes give the
// length of the index part (little-endian), the rest is the data file.
#include <cstdint>
#include <string>

#include "store/CompactMailbox.h"
#include "store/MailboxInfo.h"
#include "store/RepairMailbox.h"
#include "store_fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    size_t indexLen = static_cast<size_t>(data[0] | data[1] << 8);
    const char* rest = reinterpret_cast<const char*>(data + 2);
    size_t restLen = size - 2;
    if (indexLen > restLen)
        indexLen = restLen;
    clearFuzzFolder();
    std::string index = writeFuzzFile("box.hdx", rest, indexLen);
    writeFuzzFile("box.hdb", rest + indexLen, restLen - indexLen);
    (void)viv::store::readMailList(index);
    (void)viv::store::mailboxInformation(index);
    (void)viv::store::repairPair(index, fuzzFolder());
    (void)viv::store::compactPair(index);
    (void)viv::store::readMailList(index);
    return 0;
}
