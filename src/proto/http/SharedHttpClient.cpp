/*
 * The shared client is a function-local static built over net::connectStream on the first call,
 * and every later call returns that same object.
 */
#include "proto/http/SharedHttpClient.h"

namespace viv::http {

HttpClient::Connector defaultConnector() {
    return [](const net::ConnectOptions& o) { return net::connectStream(o); };
}

HttpClient& SharedHttpClient() {
    static HttpClient client(defaultConnector());
    return client;
}

}  // namespace viv::http
