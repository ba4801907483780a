#include "host/line_signals.h"

#include <csignal>

namespace host {
namespace {

volatile std::sig_atomic_t signal_count = 0;
struct sigaction previous_hup{};
struct sigaction previous_term{};

void on_hangup_signal(int sig) {
    if (sig == SIGTERM && signal_count > 0) {
        std::signal(SIGTERM, SIG_DFL);
        std::raise(SIGTERM);
        return;
    }
    signal_count = signal_count + 1;
    // Whoever else listens (the sysop terminal) hears of it too.
    const struct sigaction& previous = sig == SIGHUP ? previous_hup : previous_term;
    if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(sig);
    }
}

}  // namespace

void install_hangup_signals() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction action{};
    action.sa_handler = on_hangup_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocked wait ends and the machine looks
    sigaction(SIGHUP, &action, &previous_hup);
    sigaction(SIGTERM, &action, &previous_term);
}

unsigned hangup_signal_count() { return static_cast<unsigned>(signal_count); }

}  // namespace host
