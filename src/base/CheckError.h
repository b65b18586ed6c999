#pragma once
// The numeric codes of a failed check or mail action and the texts the
// report page shows for them.
#include <string>

namespace viv {

enum CheckError : int {
    kErrNone = 0,
    kErrConnect = 1,           // "Could not connect." (connect or TLS failed)
    kErrCreateSocket = 2,      // "Could not connect." (socket could not be made)
    kErrUser = 3,              // "Incorrect user ID."
    kErrPassword = 4,          // "Incorrect password."
    kErrLogon = 5,             // "Failed to logon."
    kErrMailId = 6,            // "Failed to get mail ID."
    kErrMailInfo = 7,          // "Incorrect mail information."
    kErrRetrieve = 8,          // "Failed to retrieve mail."
    kErrDelete = 9,            // "Failed to delete mail."
    kErrMailAmount = 10,       // "Failed to get mail amount."
    kErrMailInformation = 11,  // "Failed to get mail information."
    kErrDelete2 = 12,          // "Failed to delete mail."
    kErrOperation = 13,        // "Operation failed."
    kErrInvalidMemory = 14,    // "Refered invalid memory address."
    kErrOverloaded = 15,       // "The server is overloaded."
    kErrNoRule = 16,           // "Could not find webmail Rule(*.rul) file."
};

// Socket-layer error numbers that callers still see.
enum SocketErrorNumber : int {
    kWsaInvalidArgument = 10022,
    kWsaWouldBlock = 10035,
    kWsaProtocolNotSupported = 10043,  // a reply that passed its status but could not be parsed
    kWsaTimedOut = 10060,
};

// Text shown for a CheckError code; any unknown non-zero code gives "Operation failed.".
// Code 0 gives the empty string.
const char* checkErrorText(int code);

}  // namespace viv
