#include "host/event_loop.h"

#include <poll.h>

#include <cerrno>
#include <vector>

namespace host {
namespace {

struct Watched {
    int id;
    int fd;
};

struct Registry {
    std::vector<Watched> fds;
    std::vector<std::function<void()>> flush_steps;
    int next_id = 1;
};

Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

EventLoop& event_loop() {
    static EventLoop loop;
    return loop;
}

int watch_fd(int fd) {
    Registry& r = registry();
    r.fds.push_back({r.next_id, fd});
    return r.next_id++;
}

void unwatch_fd(int id) {
    auto& fds = registry().fds;
    std::erase_if(fds, [id](const Watched& w) { return w.id == id; });
}

void add_flush_step(std::function<void()> step) { registry().flush_steps.push_back(std::move(step)); }

void EventLoop::flush() {
    for (const auto& step : registry().flush_steps) step();
}

void EventLoop::wait(int max_ms) {
    std::vector<pollfd> pfds;
    for (const auto& w : registry().fds) pfds.push_back({w.fd, POLLIN, 0});
    const int timeout = max_ms < 0 ? 0 : max_ms;
    // EINTR (a signal) simply ends the wait early.
    ::poll(pfds.data(), pfds.size(), timeout);
}

}  // namespace host
