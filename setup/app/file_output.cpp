#include "setup/app/setup.h"

bool write_whole_file(const char* dos_name, const std::function<bool(pc::File&)>& fill) {
    pc::File file = pc::File::create_beside(dos_name, pc::OpenMode::write_text);
    if (!file) return false;
    if (!fill(file) || !file.replace()) {
        file.discard();
        return false;
    }
    return true;
}
