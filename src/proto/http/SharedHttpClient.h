#pragma once
// The process-wide client that every webmail request goes through, so that
// the cookies of one page reach the next. Only the webmail engine uses it, one
// request at a time.
#include "proto/http/HttpClient.h"

namespace viv::http {

// Built on first use over net::connectStream; lives until the program ends.
HttpClient& SharedHttpClient();

// The connector of the programs: net::connectStream.
HttpClient::Connector defaultConnector();

}  // namespace viv::http
