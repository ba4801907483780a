// Bringing the machine up: its devices and the BIOS and DOS services.
#include "pc/devices.h"
#include "pc/host/boot.h"
#include "pc/console_devices.h"
#include "pc/dos.h"
#include "pc/dos_state.h"
#include "pc/machine_state.h"
#include "pc/serial_devices.h"

namespace pc {

HostServices* host_services_detail::bound = nullptr;

HostServices& host_services_detail::stand_in() {
    // Never destroyed, as the stand-ins for absent services.
    static HostServices* const none = new HostServices;
    return *none;
}

void boot(const MachineConfig& config, HostServices& host) {
    host_services_detail::bound = &host;
    machine_reset();
    DosState& d = dos();
    d.version_major = config.dos_major;
    d.version_minor = config.dos_minor;
    d.current_drive = config.start_drive;
    install_bios_timer();
    install_dos_int21();
    install_serial_devices(config, host);
    install_console_devices(config);
    install_exec_service(config.environment);
}

}  // namespace pc
