// Serves a Dovecot mailbox of N generated mails for the check benchmark:
// writes "pop3 <port>\nimap <port>\nuser <name>\npassword <pw>\n" to the
// given file once the server listens, then runs until SIGTERM or SIGINT.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "testing/DovecotServer.h"

namespace {
volatile sig_atomic_t gStop = 0;
void onSignal(int) {
    gStop = 1;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mailcheck_server COUNT INFO-FILE\n");
        return 2;
    }
    int count = std::atoi(argv[1]);
    signal(SIGTERM, onSignal);
    signal(SIGINT, onSignal);
    viv::testing::DovecotServer server;
    server.addGeneratedMails(count);
    std::string error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    {
        std::ofstream info(std::string(argv[2]) + ".tmp");
        info << "pop3 " << server.pop3Port() << "\nimap " << server.imapPort() << "\nuser " << server.user()
             << "\npassword " << server.password() << "\n";
    }
    std::rename((std::string(argv[2]) + ".tmp").c_str(), argv[2]);
    while (!gStop) pause();
    server.stop();
    return 0;
}
