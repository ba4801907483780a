#include "host/event_loop.h"

#include <poll.h>

#include <cerrno>
#include <vector>

namespace host {
namespace {

struct Watched {
    int id;
    bool quiet;  // the last wait found nothing to read
};

// The descriptors in the form poll() takes them, kept between waits: a
// wait happens at every tick, the set changes rarely.
struct Registry {
    std::vector<Watched> watched;
    std::vector<pollfd> pfds;  // pfds[i] is watched[i]'s descriptor
    std::vector<std::function<void()>> flush_steps;
    int next_id = 1;
};

Registry& registry() {
    static Registry r;
    return r;
}

void forget_quiet(Registry& r) {
    for (Watched& w : r.watched) w.quiet = false;
}

}  // namespace

EventLoop& event_loop() {
    static EventLoop loop;
    return loop;
}

int watch_fd(int fd) {
    Registry& r = registry();
    r.watched.push_back({r.next_id, false});
    r.pfds.push_back({fd, POLLIN, 0});
    return r.next_id++;
}

void unwatch_fd(int id) {
    Registry& r = registry();
    for (std::size_t i = 0; i < r.watched.size(); ++i) {
        if (r.watched[i].id != id) continue;
        r.watched.erase(r.watched.begin() + static_cast<std::ptrdiff_t>(i));
        r.pfds.erase(r.pfds.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
}

bool quiet_after_wait(int id) {
    for (Watched& w : registry().watched) {
        if (w.id != id) continue;
        const bool quiet = w.quiet;
        w.quiet = false;
        return quiet;
    }
    return false;
}

void add_flush_step(std::function<void()> step) { registry().flush_steps.push_back(std::move(step)); }

void EventLoop::flush() {
    Registry& r = registry();
    forget_quiet(r);
    for (const auto& step : r.flush_steps) step();
}

void EventLoop::wait(int max_ms) {
    Registry& r = registry();
    const int timeout = max_ms < 0 ? 0 : max_ms;
    // EINTR (a signal) simply ends the wait early, and says nothing about
    // the descriptors.
    const int ready = ::poll(r.pfds.data(), r.pfds.size(), timeout);
    for (std::size_t i = 0; i < r.watched.size(); ++i) r.watched[i].quiet = ready >= 0 && r.pfds[i].revents == 0;
}

}  // namespace host
