// A TCP port on the loopback interface for a test to listen on.
#pragma once

namespace test {

struct Loopback {
    int fd = -1;    // the listening socket (close-on-exec); -1 when it failed
    int port = 0;
};

// Listens on 127.0.0.1 at a port the kernel picks.
Loopback listen_on_loopback();

}  // namespace test
