#pragma once
// What the mailbox window's list shows for a record: its five columns, their
// stored widths, the size text, the item image and the order of each column.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/MailRecord.h"
#include "store/MailboxPaths.h"

namespace viv::store {

enum class MailListColumn { Number = 0, Party = 1, Subject = 2, Sent = 3, Size = 4 };
inline constexpr int kMailListColumns = 5;

// The settings key of the stored widths ([SETTING] of skyquill.ini).
inline constexpr const char* kMailListWidthsKey = "MailBoxList";
// Narrower than this a column could no longer be grabbed.
inline constexpr int kMinMailListWidth = 5;
inline constexpr int kMaxMailListWidth = 10000;

// "No", "From" (or "To" for the Outbox, whose mails went to that party),
// "Subject", "Sent", "Size".
std::string mailListColumnTitle(MailListColumn column, MailboxKind kind);

// 40, 120, 300, 200, 50.
std::vector<int> defaultMailListWidths();
// The widths of a stored "%d," text: each number at its position, below
// kMinMailListWidth raised to it, above kMaxMailListWidth or not a number
// leaving the default; missing positions keep their default.
std::vector<int> mailListWidthsFromText(std::string_view text);
// "%d," for each width.
std::string mailListWidthsText(const std::vector<int>& widths);

// dataSize / 1024 as "%dK" (a negative size shows as "0K").
std::string mailSizeText(int32_t dataSize);

// 0 unread without attachments, 1 read without, 2 unread with, 3 read with.
int mailImageIndex(const MailRecord& record);

// A value that orders the list's date texts by time: "yy-MM-dd HH:MM" (the
// import's form) and "yy-MM-dd AM hh:MM" (the Outbox's, with any word for
// the half of the day, "PM" adding 12 hours). Years 00..69 are 2000..2069,
// 70..99 are 1970..1999. -1 for a text that is neither.
int64_t sentSortKey(std::string_view dateText);

}  // namespace viv::store
