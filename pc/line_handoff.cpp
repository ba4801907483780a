#include "pc/line_handoff.h"

#include "pc/fossil.h"
#include "pc/host/services.h"
#include "pc/machine_state.h"

namespace pc {
namespace {

LineHandoffStatus serve(uint8_t comm_type, uint16_t handle, uint16_t port) {
    if ((comm_type != 1 && comm_type != 2) || port > 3) return LineHandoffStatus::bad_request;
    const LineHandoff& handoff = host_services().line_handoff;
    if (!handoff) return LineHandoffStatus::not_served;
    const LineHandoffStatus status = handoff(comm_type, handle, port);
    // The host serves a handed-over line with the FOSSIL driver, loaded now
    // so that the program's FOSSIL test finds it.
    Line* line = host_services().fossil;
    if (status == LineHandoffStatus::ok && line != nullptr && machine().fossil.line == nullptr) install_fossil(line);
    return status;
}

}  // namespace

bool line_handoff_service(Regs& r) {
    if (r.ah() != line_handoff_function) return false;
    r.ax = static_cast<uint16_t>(serve(r.al(), r.bx, r.dx));
    return true;
}

}  // namespace pc
