// The machine's shorthand for its host services, and what stands in for an
// absent one.
#include "pc/host/manual_clock.h"
#include "pc/host/services.h"

namespace pc {
namespace {

// A machine booted without files: nothing exists and nothing can be made.
class NoFiles final : public FileHost {
public:
    std::string map(std::string_view, bool) override { return {}; }
    FileKind kind(const std::string&) override { return FileKind::missing; }
    int open(const std::string&, FileAccess) override { return -1; }
    long read(int, void*, std::size_t) override { return -1; }
    std::size_t write(int, const void*, std::size_t) override { return 0; }
    bool sync(int) override { return false; }
    bool close(int) override { return false; }
    bool remove(const std::string&) override { return false; }
    bool rename(const std::string&, const std::string&) override { return false; }
    std::string beside(const std::string&, std::string_view) override { return {}; }
    bool open_replacement(const std::string&, std::string_view, Replacement&) override { return false; }
    bool put_in_place(Replacement&) override { return false; }
    int lock(const std::string&) override { return -1; }
    void unlock(int) override {}
    std::string current_dir() override { return {}; }
    bool change_dir(const std::string&) override { return false; }
    bool dos_dir_on(int, const std::string&, std::string&) override { return false; }
    std::string drive_root(int) override { return {}; }
};

}  // namespace

// The stand-ins are never destroyed: a file a program left open in a static
// is closed at exit, after the statics went.

Clock& clock() {
    static ManualClock* const still = new ManualClock;
    Clock* c = host_services().clock;
    return c != nullptr ? *c : *still;
}

FileHost& files() {
    static NoFiles* const none = new NoFiles;
    FileHost* f = host_services().files;
    return f != nullptr ? *f : *none;
}


}  // namespace pc
