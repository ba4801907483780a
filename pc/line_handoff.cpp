#include "pc/line_handoff.h"

#include "pc/host/services.h"

namespace pc {
namespace {

LineHandoffStatus serve(uint8_t comm_type, uint16_t handle, uint16_t port) {
    if ((comm_type != 1 && comm_type != 2) || port > 3) return LineHandoffStatus::bad_request;
    const LineHandoff& handoff = host_services().line_handoff;
    if (!handoff) return LineHandoffStatus::not_served;
    return handoff(comm_type, handle, port);
}

}  // namespace

bool line_handoff_service(Regs& r) {
    if (r.ah() != line_handoff_function) return false;
    r.ax = static_cast<uint16_t>(serve(r.al(), r.bx, r.dx));
    return true;
}

}  // namespace pc
