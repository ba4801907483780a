// Blocking for host input: every host resource that can wake the program
// registers its descriptor here, and what must be shown before a wait
// registers a flush step.
#pragma once

#include <functional>

#include "pc/host/services.h"

namespace host {

class EventLoop final : public pc::HostWait {
public:
    void wait(int max_ms) override;
    void flush() override;
};

EventLoop& event_loop();

// A descriptor whose readiness for reading ends a wait. Returns an id for
// unwatch.
int watch_fd(int fd);
void unwatch_fd(int id);
// True when the wait that just ended found the descriptor of `id` with
// nothing to read, so a look right after it would find nothing either.
// Answers true once per wait; false once anything else may have happened
// (a flush step ran, the wait was cut short by a signal).
bool quiet_after_wait(int id);
// Called before every wait, sleep, exit or hand-over of the terminal.
void add_flush_step(std::function<void()> step);
// From a flush step: the wait that follows lasts at most `ms` (output that
// a descriptor could not take yet).
void wake_within(int ms);

}  // namespace host
