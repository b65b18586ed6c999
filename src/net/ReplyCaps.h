#pragma once
// Size bounds of the replies the mail clients read.
#include <cstddef>

namespace viv::net {

// Caps of one reply: a whole message, and a status or list reply.
inline constexpr size_t kMessageCap = size_t{64} << 20;
inline constexpr size_t kListCap = size_t{8} << 20;
// A listing of every message (UIDL, LIST, the IMAP UID fetch) is read line by
// line, so it may be long: ten million entries of a hundred bytes.
inline constexpr size_t kLongListCap = size_t{1} << 30;
// Longest line of such a listing (identifiers are at most 70 characters by
// the protocol, but some servers use longer ones).
inline constexpr size_t kListLineCap = 4096;
// Header text kept of one mail; the rest of an oversized header is read and
// dropped (no real mail has a header this long).
inline constexpr size_t kHeaderKeep = size_t{1} << 20;

}  // namespace viv::net
