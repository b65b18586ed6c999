// An address book file of untrusted bytes, read, appended to and saved.
#include <cstdint>

#include "composer/AddressBookFile.h"
#include "store_fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    clearFuzzFolder();
    writeFuzzFile("addressbook.dat", reinterpret_cast<const char*>(data), size);
    auto entries = viv::composer::readAddressBook(fuzzFolder());
    if (entries) {
        (void)viv::composer::appendAddresses(fuzzFolder(), {{"n", "a@b", 0}});
        (void)viv::composer::saveAddressBook(fuzzFolder(), *entries);
    }
    return 0;
}
