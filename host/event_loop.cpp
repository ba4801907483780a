#include "host/event_loop.h"

#include <poll.h>
#include <sys/epoll.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace host {
namespace {

struct Watched {
    int id;
    int fd;
    bool always_ready;  // epoll refuses it (a regular file, a closed descriptor): poll() would find it ready
    bool quiet;         // the last wait found nothing to read
};

// An epoll set rather than poll(): a wait comes at every tick, the set
// changes rarely, and poll() sets up and tears down its interest in every
// descriptor (a terminal's is dear) on each call.
struct Registry {
    std::vector<Watched> watched;
    std::vector<epoll_event> events = std::vector<epoll_event>(1);
    std::vector<std::function<void()>> flush_steps;
    int epoll_fd = ::epoll_create1(EPOLL_CLOEXEC);  // -1: poll() instead
    int next_id = 1;
    int wake_within_ms = -1;  // -1: as long as the machine asks
};

Registry& registry() {
    // Never destroyed: lines and terminals in static storage unwatch their
    // descriptors as they leave it, in whatever order exit takes them.
    static auto* r = new Registry;
    return *r;
}

std::vector<Watched>::iterator watching(Registry& r, int fd) {
    return std::find_if(r.watched.begin(), r.watched.end(), [fd](const Watched& w) { return w.fd == fd; });
}

// Without an epoll set (no descriptors left for one): a plain poll().
void poll_all(Registry& r, int timeout) {
    std::vector<pollfd> pfds;
    for (const Watched& w : r.watched) pfds.push_back({w.fd, POLLIN, 0});
    const int ready = ::poll(pfds.data(), pfds.size(), timeout);
    for (std::size_t i = 0; i < pfds.size(); ++i) r.watched[i].quiet = ready >= 0 && pfds[i].revents == 0;
}

}  // namespace

EventLoop& event_loop() {
    static EventLoop loop;
    return loop;
}

int watch_fd(int fd) {
    Registry& r = registry();
    bool always_ready = false;
    if (r.epoll_fd >= 0) {
        // A descriptor watched under two ids is in the set once.
        if (const auto same = watching(r, fd); same != r.watched.end()) {
            always_ready = same->always_ready;
        } else {
            epoll_event ev{};
            ev.events = EPOLLIN;
            ev.data.fd = fd;
            always_ready = ::epoll_ctl(r.epoll_fd, EPOLL_CTL_ADD, fd, &ev) != 0;
        }
    }
    r.watched.push_back({r.next_id, fd, always_ready, false});
    r.events.resize(r.watched.size());
    return r.next_id++;
}

void unwatch_fd(int id) {
    Registry& r = registry();
    const auto it = std::find_if(r.watched.begin(), r.watched.end(), [id](const Watched& w) { return w.id == id; });
    if (it == r.watched.end()) return;
    const Watched gone = *it;
    r.watched.erase(it);
    // Fails harmlessly when the descriptor was closed already (closing it
    // took it out of the set).
    if (r.epoll_fd >= 0 && !gone.always_ready && watching(r, gone.fd) == r.watched.end()) {
        ::epoll_ctl(r.epoll_fd, EPOLL_CTL_DEL, gone.fd, nullptr);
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

void wake_within(int ms) {
    Registry& r = registry();
    if (r.wake_within_ms < 0 || ms < r.wake_within_ms) r.wake_within_ms = ms;
}

void EventLoop::flush() {
    Registry& r = registry();
    for (Watched& w : r.watched) w.quiet = false;
    r.wake_within_ms = -1;
    for (const auto& step : r.flush_steps) step();
}

void EventLoop::wait(int max_ms) {
    Registry& r = registry();
    int timeout = max_ms < 0 ? 0 : max_ms;
    if (r.wake_within_ms >= 0 && r.wake_within_ms < timeout) timeout = r.wake_within_ms;
    r.wake_within_ms = -1;
    if (r.epoll_fd < 0) {
        poll_all(r, timeout);
        return;
    }
    if (std::any_of(r.watched.begin(), r.watched.end(), [](const Watched& w) { return w.always_ready; })) timeout = 0;
    // EINTR (a signal) simply ends the wait early, and says nothing about
    // the descriptors.
    const int ready = ::epoll_wait(r.epoll_fd, r.events.data(), static_cast<int>(r.events.size()), timeout);
    for (Watched& w : r.watched) w.quiet = ready >= 0 && !w.always_ready;
    for (int k = 0; k < ready; ++k) {
        for (Watched& w : r.watched) {
            if (w.fd == r.events[static_cast<std::size_t>(k)].data.fd) w.quiet = false;
        }
    }
}

}  // namespace host
