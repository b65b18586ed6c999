#pragma once
// Moving addresses between the address book and text or CSV files.
#include <optional>
#include <string>
#include <string_view>

#include "base/Result.h"
#include "composer/AddressBookFile.h"

namespace viv::composer {

// One line of an address file as (name, address): the first two fields
// (separated by runs of "," or TAB, the scan starting at the second
// character) lose trailing CR, LF and blanks; the field with an "@" after its
// first character and no blank is the address (the first field preferred).
// nullopt for a line without one, or with control characters in a field.
std::optional<AddressEntry> parseAddressLine(std::string_view line);

// Appends every address line of the file to the book with group 0 and
// returns "%d item(s) added.". Errors: "Could not open the file %s." when the
// file cannot be read (nothing added); the book's own error when it cannot
// be opened.
Result<std::string> importText(const std::string& folder, const std::string& textPath);

// Writes every entry as "name,address" (a ".csv" file, any case) or
// "name<TAB>address" lines ended by CR LF, replacing the file whole. Error:
// "Could not write the file %s.".
Status exportText(const std::string& folder, const std::string& textPath);

// The system address book of the other platform does not exist here: always
// "Could not read Outlook Addressbook.".
Status importWab();

}  // namespace viv::composer
