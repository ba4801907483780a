// CPU per MB of door output through the caller line's codecs, beside a plain
// copy of the same bytes, in one run: UTF-8 glyphs, telnet escaping, and
// both as a `,telnet,utf8` line applies them (UTF-8 first, then telnet).
// Then the same bytes written to a line on a socket pair (a child drains
// it), a plain one beside a `,telnet,utf8` one: the cost a caller's flags
// add to the line as the FOSSIL driver writes to it.
//
//   line_codec_bench [MEGABYTES]
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>

#include "host/event_loop.h"
#include "host/line.h"
#include "host/telnet_codec.h"
#include "host/utf8_codec.h"

namespace {

constexpr std::size_t chunk = 256;  // about what the door writes between polls

double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A board's worth of output: colours, double rules, text, a clear.
std::string screenful() {
    std::string s = "\x1b[2J\x1b[1;36m\xC9";
    s += std::string(78, '\xCD') + "\xBB\r\n";
    for (int row = 0; row < 20; ++row) {
        s += "\xBA\x1b[0;37m JOHN DOE        12-24 Caf\x82 au lait for everyone tonight \xFE \xB0\xB1\xB2\xDB ";
        s += "\x1b[1;36m\xBA\r\n";
    }
    s += "\xC8" + std::string(78, '\xCD') + "\xBC\r\n\xFF";
    return s;
}

double run(std::size_t megabytes, const std::function<std::size_t(std::string_view)>& write) {
    const std::string screen = screenful();
    std::string stream;
    while (stream.size() < (1u << 20)) stream += screen;
    stream.resize(1u << 20);
    std::size_t sent = 0;
    const double start = cpu_seconds();
    for (std::size_t mb = 0; mb < megabytes; ++mb) {
        for (std::size_t at = 0; at < stream.size(); at += chunk) sent += write(std::string_view(stream).substr(at, chunk));
    }
    const double per_mb = (cpu_seconds() - start) / static_cast<double>(megabytes);
    if (sent == 0) std::abort();
    return per_mb;
}

// The stream written to a line `fd:N` + `flags`, this process's CPU per MB
// (the child reading the other end is not counted).
double line_run(std::size_t megabytes, const std::string& flags) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) std::abort();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pair[0]);
        // A telnet client agrees to binary mode (a plain line takes it as data).
        if (::write(pair[1], "\xFF\xFD\x00\xFF\xFB\x00", 6) != 6) ::_exit(1);
        char buffer[65536];
        while (::read(pair[1], buffer, sizeof buffer) > 0) {
        }
        ::_exit(0);
    }
    ::close(pair[1]);
    const std::string screen = screenful();
    std::string stream;
    while (stream.size() < (1u << 20)) stream += screen;
    stream.resize(1u << 20);
    double per_mb = 0;
    {
        auto line = host::make_line("FOSSIL", "fd:" + std::to_string(pair[0]) + flags);
        if (!line->open()) std::abort();
        uint8_t in[64];
        for (int i = 0; i < 20; ++i) {
            host::event_loop().wait(2);
            line->read(in, sizeof in);
        }
        const auto* bytes = reinterpret_cast<const uint8_t*>(stream.data());
        const double start = cpu_seconds();
        for (std::size_t mb = 0; mb < megabytes; ++mb) {
            for (std::size_t at = 0; at < stream.size();) {
                const std::size_t n = line->write(bytes + at, std::min(chunk, stream.size() - at));
                at += n;
                if (n == 0) {  // the line is full: wait for the reader, as the driver does
                    pollfd p{pair[0], POLLOUT, 0};
                    ::poll(&p, 1, 100);
                }
            }
        }
        line.reset();  // what is left goes out
        per_mb = (cpu_seconds() - start) / static_cast<double>(megabytes);
    }
    ::close(pair[0]);
    ::waitpid(child, nullptr, 0);
    return per_mb;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
    std::string sink;
    const double plain = run(megabytes, [&](std::string_view d) {
        sink.assign(d);
        return sink.size();
    });
    host::Utf8Codec utf8;
    const double glyphs = run(megabytes, [&](std::string_view d) { return utf8.to_peer(d).size(); });
    host::TelnetCodec telnet;
    telnet.start();
    telnet.from_peer("\xFF\xFD\x00");  // the caller agrees to binary mode
    const double escaped = run(megabytes, [&](std::string_view d) { return telnet.to_peer(d).size(); });
    host::Utf8Codec both_utf8;
    const double both = run(megabytes, [&](std::string_view d) { return telnet.to_peer(both_utf8.to_peer(d)).size(); });
    std::printf("CPU per MB of output (%zu MB each, %zu-byte writes)\n", megabytes, chunk);
    std::printf("  plain copy      %8.3f ms\n", plain * 1e3);
    std::printf("  ,utf8           %8.3f ms  (%.1f x plain)\n", glyphs * 1e3, glyphs / plain);
    std::printf("  ,telnet         %8.3f ms  (%.1f x plain)\n", escaped * 1e3, escaped / plain);
    std::printf("  ,telnet,utf8    %8.3f ms  (%.1f x plain)\n", both * 1e3, both / plain);
    const double plain_line = line_run(megabytes, "");
    const double flagged_line = line_run(megabytes, ",telnet,utf8");
    std::printf("CPU per MB written to a line on a socket pair (%zu MB each)\n", megabytes);
    std::printf("  fd:N            %8.3f ms\n", plain_line * 1e3);
    std::printf("  fd:N,telnet,utf8 %7.3f ms  (%.1f x the plain line)\n", flagged_line * 1e3,
                flagged_line / plain_line);
    return 0;
}
