// Moving bytes through a host line and its peer's descriptor in the line
// tests, each wait bounded.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/event_loop.h"
#include "pc/host/services.h"

namespace test {

// What the line delivers within `timeout`, up to `want` bytes, reading as
// the machine would: each pass is a wait that wakes on input.
inline std::string line_read(pc::Line& line, std::size_t want,
                             std::chrono::milliseconds timeout = std::chrono::milliseconds(2000)) {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (got.size() < want && std::chrono::steady_clock::now() < deadline) {
        host::event_loop().flush();
        uint8_t buffer[256];
        const std::size_t n = line.read(buffer, std::min(sizeof buffer, want - got.size()));
        got.append(reinterpret_cast<char*>(buffer), n);
        if (n == 0) host::event_loop().wait(10);
    }
    return got;
}

// Hands all of `bytes` to the line, as a program that waits for room does.
inline void line_write(pc::Line& line, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        done += line.write(reinterpret_cast<const uint8_t*>(bytes.data()) + done, bytes.size() - done);
    }
}

// What the peer's descriptor received within `timeout` (all of it once
// `want` came), up to end of file.
inline std::string peer_read(int fd, std::size_t want,
                             std::chrono::milliseconds timeout = std::chrono::milliseconds(2000)) {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (got.size() < want && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10) <= 0) continue;
        char buffer[65536];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

inline void peer_write(int fd, std::string_view bytes) {
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

}  // namespace test
