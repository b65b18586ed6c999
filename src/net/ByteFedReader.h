#pragma once
// A reply parser that never touches a socket: bytes go in as they arrive and
// each call to next() says whether a whole item is ready, more bytes are
// needed, or the bytes make no acceptable reply. ReplyDriver feeds one from a
// Stream; tests feed one directly, split at any byte.
#include <cstddef>
#include <string_view>

#include "base/Result.h"

namespace viv::net {

enum class ReadStep { kNeedMore, kItem, kError };

class ByteFedReader {
  public:
    virtual ~ByteFedReader() = default;
    // Adds bytes received from the server.
    virtual void append(std::string_view bytes) = 0;
    // Parses what has been added so far.
    virtual ReadStep next() = 0;
    // Why the last next() returned kError.
    virtual const Error& error() const = 0;
    // Bytes of the reply under way, parsed or waiting: what a size cap counts.
    virtual size_t replyBytes() const = 0;
    // True when bytes of a reply are waiting unparsed (the reply has begun).
    virtual bool hasPending() const = 0;
    // The reply under way is given up (the transport failed or it grew too
    // large): what is held of it is no longer in step with the server.
    virtual void abandon() = 0;
};

}  // namespace viv::net
