#include "setup/app/setup.h"

bool write_whole_file(const char* dos_name, const std::function<bool(pc::File&)>& fill) {
    pc::File file = pc::File::create_beside(dos_name, pc::OpenMode::write_text);
    if (!file) return false;
    if (!fill(file) || !file.sync() || !file.close() || !pc::file_replace(file.host_path(), dos_name)) {
        file.discard();
        return false;
    }
    return true;
}
