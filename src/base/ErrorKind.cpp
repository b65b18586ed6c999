/*
 * Gives the short label of an error kind for logs and messages; Unknown and any value outside the
 * enum both read "unknown".
 */
#include "base/Result.h"

namespace viv {

const char* errorKindName(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::Refused:
            return "refused by the server";
        case ErrorKind::Malformed:
            return "malformed";
        case ErrorKind::Transport:
            return "transport";
        case ErrorKind::Stopped:
            return "stopped";
        case ErrorKind::LocalFile:
            return "local file";
        case ErrorKind::Unknown:
            break;
    }
    return "unknown";
}

}  // namespace viv
