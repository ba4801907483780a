// Today's callers on the built door: a telnet client on the door's own
// socket (named on the command line, on TCP, or handed over by a
// DOOR32.SYS BBS with no line option), a UTF-8 terminal, and the real
// telnet client. The telnet peer here is scripted with raw bytes: its
// commands are written out, not made by the door's own telnet code.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/door_fixture.h"
#include "tests/support/loopback.h"

namespace {

using namespace e2e;

const std::string iac = "\xFF", will = "\xFB", wont = "\xFC", do_ = "\xFD", dont = "\xFE", sb = "\xFA", se = "\xF0";
const std::string echo = "\x01", sga = "\x03", binary = std::string(1, '\0'), naws = "\x1F", ttype = "\x18";
const std::string new_environ = "\x27", nop = "\xF1", ayt = "\xF6";
// What a client that agrees to everything asked says back, with its window size.
const std::string agreement = iac + do_ + echo + iac + do_ + sga + iac + will + sga + iac + do_ + binary + iac + will +
                              binary + iac + will + naws + iac + sb + naws + std::string("\0\x50\0\x17", 4) + iac + se +
                              iac + wont + ttype;

const std::string alias_question = "Would you like to use your alias? (Y/n)";
const std::string save_question = "Do you want to save this message? (Y/n)";

enum class Way { fd_option, tcp_option, door32_handover };

struct WayInfo {
    Way way;
    const char* name;
};
void PrintTo(const WayInfo& info, std::ostream* out) { *out << info.name; }

// DOOR32.SYS as a Linux BBS writes it for a telnet caller on descriptor `handle`.
std::string door32_sys(const std::string& comm_type, const std::string& handle) {
    const std::string lines[] = {comm_type, handle, "38400", "Test BBS 1.0", "1", "JOHN DOE", "Johnny", "20", "45",
                                 "1", "1"};
    std::string text;
    for (const auto& l : lines) text += l + "\r\n";
    return text;
}

class TelnetCaller : public DoorCall {
protected:
    // The door with the caller's socket; `line` the machine options that
    // name the door's end (descriptor `fd` in the door), none for a DOOR32.SYS
    // call, which names it in the drop file.
    void start_on_socket(test::Peer peer, const std::function<std::vector<std::string>(int fd)>& line,
                         bool door32 = false, int rows = 23) {
        door.sysop = std::make_unique<test::PtyScreen>();
        ASSERT_TRUE(door.sysop->ok());
        door.caller = std::make_unique<test::CallerLine>(test::CallerLine::Kind::socket, rows, 80, peer);
        ASSERT_TRUE(door.caller->ok());
        const int fd = door.caller->door_fd();
        if (door32) use_door32("2", std::to_string(fd));
        spawn(line(fd));
        door.caller->close_door_end();
    }
    // The door connects to a TCP port the test listens on.
    void start_on_tcp(test::Peer peer, const std::string& flags, int rows = 23) {
        const test::Loopback loopback = test::listen_on_loopback();
        ASSERT_GE(loopback.fd, 0);
        const int listener = loopback.fd;
        door.sysop = std::make_unique<test::PtyScreen>();
        spawn({"--fossil=tcp:127.0.0.1:" + std::to_string(loopback.port) + flags});
        pollfd p{listener, POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, wait_ms), 1) << "the door connects when it opens its port";
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        ::close(listener);
        ASSERT_GE(fd, 0);
        door.caller = std::make_unique<test::CallerLine>(fd, rows, 80, peer);
    }
    void spawn(const std::vector<std::string>& options) {
        std::vector<std::string> argv = {MARQUEL2_BINARY};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back("NODE1.CFG");
        test::SpawnOptions spawn_options;
        spawn_options.cwd = dir.string();
        door.started_ms = ms_now();
        ASSERT_TRUE(door.sysop->spawn(argv, spawn_options));
    }
    void use_door32(const std::string& comm_type, const std::string& handle) {
        std::string cfg = config(Board{});
        cfg.replace(0, 3, "door32");
        write("NODE1.CFG", cfg);
        fs::remove(dir / "NODE1/DOOR.SYS");
        write("NODE1/door32.sys", door32_sys(comm_type, handle));
    }
    // Types `keys` and waits until both screens show `text`, sent anew.
    bool answer(const std::string& keys, const std::string& text) {
        const std::size_t before = caller->telnet_data().size();
        caller->type(keys);
        return door.wait_until([&] {
            return caller->telnet_data().find(text, before) != std::string::npos && sysop->contains(text);
        });
    }
    // The client's answer to the door's opening, once the opening came.
    void agree() {
        ASSERT_TRUE(door.wait_for([&] { return caller->telnet_commands().find(iac + do_ + ttype) != std::string::npos; }))
            << "the opening: " << testing::PrintToString(caller->telnet_commands());
        caller->type(agreement);
    }
};

// The typical call by each way a telnet caller reaches the door: the board,
// a post under the alias with a word carried to line 2, and N. Telnet's
// Enter (CR NUL, CR LF), a NOP, an AYT and a request for an option the door
// does not have are typed among the keys; none of it may reach the door.
class TypicalTelnetCall : public TelnetCaller, public ::testing::WithParamInterface<WayInfo> {};

TEST_P(TypicalTelnetCall, PostsWhatWasTypedAndNoTelnetByteReachesTheDoor) {
    const test::Peer peer{true, false};
    switch (GetParam().way) {
    case Way::fd_option:
        start_on_socket(peer, [](int fd) { return std::vector<std::string>{"--fossil=fd:" + std::to_string(fd) + ",telnet"}; });
        break;
    case Way::tcp_option:
        start_on_tcp(peer, ",telnet");
        break;
    case Way::door32_handover:
        start_on_socket(peer, [](int) { return std::vector<std::string>{}; }, true);
        break;
    }
    ASSERT_TRUE(caller && caller->ok());
    agree();
    ASSERT_TRUE(both_show(full_prompt)) << sysop->screen_text() << caller->screen_text();
    EXPECT_EQ(caller->telnet_commands().substr(0, 21),
              iac + will + echo + iac + will + sga + iac + do_ + sga + iac + will + binary + iac + do_ + binary + iac +
                  do_ + naws + iac + do_ + ttype)
        << "the opening asks for character mode with the door echoing and 8-bit data";
    expect_same_window();

    ASSERT_TRUE(answer("Y" + iac + nop, alias_question)) << caller->screen_text();
    ASSERT_TRUE(answer(std::string("\r\0", 2), " 1:")) << caller->screen_text();
    const std::string typed1 = "Hello all, ^Ethis board^7 is a fine place to meet and I think so too, welc";
    const std::string line1 = typed1.substr(0, 69);
    ASSERT_TRUE(answer(typed1.substr(0, 30) + iac + do_ + new_environ + iac + ayt + typed1.substr(30), " 2:"))
        << caller->screen_text();
    EXPECT_EQ(caller->row_text(14), " 1: " + line1);
    EXPECT_EQ(caller->row_text(15), " 2: welc");
    expect_same_window();
    const std::string line2 = "welcome to ^Call^7 new callers!";
    // A NUL after the Enter would answer the save question.
    ASSERT_TRUE(answer(line2.substr(4) + std::string("\r\0", 2), save_question)) << caller->screen_text();
    ASSERT_TRUE(answer("y", full_prompt)) << caller->screen_text();
    EXPECT_EQ(caller->row_text(19), "Hello all, this board is a fine place to meet and I think so too,");
    expect_same_window();
    caller->type("N\r\n");
    EXPECT_EQ(exit_code(), 0);

    const std::string data = read("MARQUEL2.DAT");
    EXPECT_NE(data.find("\r\nJohnny\r\n"), std::string::npos);
    EXPECT_NE(data.find("\r\n" + line1 + "\r\n" + line2 + "\r\n"), std::string::npos)
        << "the post is exactly what was typed:\n" << data;
    EXPECT_NE(caller->telnet_commands().find(iac + wont + new_environ), std::string::npos) << "the request was refused";
    EXPECT_EQ(caller->telnet_stray_iacs(), 0) << "no FFh went out undoubled";
}

INSTANTIATE_TEST_SUITE_P(Ways, TypicalTelnetCall,
                         ::testing::Values(WayInfo{Way::fd_option, "FdOption"}, WayInfo{Way::tcp_option, "TcpOption"},
                                           WayInfo{Way::door32_handover, "Door32Handover"}),
                         [](const auto& info) { return std::string(info.param.name); });

// In chat the door echoes what the caller types, FFh too: IAC IAC is one
// FFh for the door and goes back doubled.
TEST_F(TelnetCaller, AnFFhTypedInChatIsOneCharacterAndGoesBackDoubled) {
    start_on_socket({true, false}, [](int fd) { return std::vector<std::string>{"--fossil=fd:" + std::to_string(fd) + ",telnet"}; },
                    false, 25);
    agree();
    ASSERT_TRUE(both_show(full_prompt)) << sysop->screen_text();
    sysop->type("\x1b[21~");  // F10
    ASSERT_TRUE(both_show("[ Chat Mode ]")) << sysop->screen_text();
    caller->type("a" + iac + iac + "b");
    ASSERT_TRUE(door.wait_until([&] { return sysop->contains("a\u00A0b"); })) << sysop->screen_text();
    EXPECT_NE(caller->received().find("a\xFF\xFF" "b"), std::string::npos);
    EXPECT_NE(caller->telnet_data().find("a\xFF" "b"), std::string::npos);
    EXPECT_EQ(caller->telnet_stray_iacs(), 0);
    sysop->type("\x1b");
    ASSERT_TRUE(both_show(full_prompt));
    caller->type("N");
    EXPECT_EQ(exit_code(), 0);
}

// A DOOR32.SYS whose handle is no open socket, pipe or terminal stops the
// door at start-up; a line the command line names is used instead of it.
TEST_F(TelnetCaller, ABadHandleInDoor32SysStopsTheDoorUnlessALineIsNamed) {
    const struct {
        const char* what;
        std::string handle;
    } cases[] = {{"a closed descriptor", "77"}, {"a regular file", "40"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        use_door32("2", c.handle);
        door.sysop = std::make_unique<test::PtyScreen>();
        test::SpawnOptions options;
        options.cwd = dir.string();
        const std::string file = (dir / "MARQUEL2.DAT").string();
        options.before_exec = [file] {
            const int fd = ::open(file.c_str(), O_RDONLY);
            ::dup2(fd, 40);
        };
        ASSERT_TRUE(sysop->spawn({MARQUEL2_BINARY, "NODE1.CFG"}, options));
        EXPECT_EQ(sysop->wait_exit(wait_ms), 1);
        EXPECT_NE(sysop->output().find("Handle " + c.handle + " is not an open socket, pipe or terminal!"),
                  std::string::npos)
            << sysop->output();
        door = Session{};
    }
    use_door32("2", "77");
    start_on_socket({}, [](int fd) { return std::vector<std::string>{"--fossil=fd:" + std::to_string(fd)}; }, false, 25);
    ASSERT_TRUE(both_show(full_prompt)) << sysop->screen_text();
    EXPECT_EQ(caller->received().find('\xFF'), std::string::npos) << "the named line, plain: no telnet";
    caller->type("N");
    EXPECT_EQ(exit_code(), 0);
}

// A UTF-8 terminal (read with libvterm in UTF-8 mode, with nothing of a
// BBS terminal's own) shows what the sysop's window shows at every prompt:
// the double rules, the help box, the clears that home.
TEST_F(TelnetCaller, AUtf8CallerSeesTheSysopsWindow) {
    for (const char* flags : {",utf8", ",telnet,utf8"}) {
        SCOPED_TRACE(flags);
        const bool telnet = std::string(flags).find("telnet") != std::string::npos;
        start_on_socket({telnet, true}, [flags](int fd) { return std::vector<std::string>{"--fossil=fd:" + std::to_string(fd) + flags}; });
        if (telnet) agree();
        ASSERT_TRUE(both_show(full_prompt)) << sysop->screen_text() << caller->screen_text();
        expect_same_window();
        // Chat echoes what is typed: é comes in as 82h, the euro sign (no
        // code page 437 glyph) as nothing.
        sysop->type("\x1b[21~");
        ASSERT_TRUE(both_show("[ Chat Mode ]")) << sysop->screen_text();
        caller->type("Caf\xC3\xA9 \xE2\x82\xAC!");
        ASSERT_TRUE(both_show("Café !")) << sysop->screen_text() << caller->screen_text();
        expect_same_window();
        sysop->type("\x1b");
        ASSERT_TRUE(both_show(full_prompt));
        expect_same_window();
        caller->type("Y");
        ASSERT_TRUE(both_show(alias_question)) << caller->screen_text();
        expect_same_window();
        caller->type("\r");
        ASSERT_TRUE(both_show(" 1:")) << caller->screen_text();
        EXPECT_EQ(caller->row_text(1), "                          Help on Using Color Codes");
        expect_same_window();
        caller->type("\x1b");
        caller->hang_up();
        EXPECT_EQ(exit_code(), 0);
        door = Session{};
    }
}

// The real telnet client, in a UTF-8 terminal, connected over TCP to a
// port the test listens on, whose connection the door is handed as a
// Linux BBS hands it.
TEST_F(TelnetCaller, TheTelnetClientInAUtf8TerminalSeesTheSysopsWindow) {
    const std::string client = "/usr/bin/telnet";
    if (::access(client.c_str(), X_OK) != 0) GTEST_SKIP() << "no telnet client (Debian's inetutils-telnet)";
    const test::Loopback loopback = test::listen_on_loopback();
    ASSERT_GE(loopback.fd, 0);
    const int listener = loopback.fd;
    test::PtyScreen telnet(23, 80);  // as tall as the window: it scrolls with it
    ASSERT_TRUE(telnet.spawn({client, "127.0.0.1", std::to_string(loopback.port)}));
    pollfd p{listener, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, wait_ms), 1) << telnet.screen_text();
    const int fd = ::accept(listener, nullptr, nullptr);  // inherited by the door
    ::close(listener);
    ASSERT_GE(fd, 0);

    door.sysop = std::make_unique<test::PtyScreen>();
    spawn({"--fossil=fd:" + std::to_string(fd) + ",telnet,utf8"});
    ::close(fd);
    auto both = [&](const std::string& text) {
        return door.wait_until([&] {
            telnet.pump(0);
            return telnet.contains(text) && sysop->contains(text);
        });
    };
    ASSERT_TRUE(both(full_prompt)) << telnet.screen_text() << sysop->screen_text();
    telnet.settle(50, 1000);
    test::expect_same_window(telnet, *sysop);

    telnet.type("Y");
    ASSERT_TRUE(both(alias_question)) << telnet.screen_text();
    telnet.settle(50, 1000);
    test::expect_same_window(telnet, *sysop);
    telnet.type("\r");
    ASSERT_TRUE(both(" 1:")) << telnet.screen_text();
    telnet.settle(50, 1000);
    EXPECT_EQ(telnet.row_text(1), "                          Help on Using Color Codes");
    test::expect_same_window(telnet, *sysop);
    EXPECT_EQ(sysop->row_text(14), " 1:") << "Enter (CR NUL or CR LF from this client) was one key";
    telnet.type("\x1d");  // the client's escape character, then quit
    telnet.pump(200);
    telnet.type("quit\r");
    EXPECT_EQ(exit_code(), 0) << "the caller left";
    telnet.wait_exit(wait_ms);
}

}  // namespace
