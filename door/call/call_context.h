// The record of the current call.
#pragma once

#include <cstdint>

// Everything the door knows about the call. The member initialisers are the
// values before the start-up runs; a field no step fills keeps its value,
// which is how a local call gets security 0 and 60 minutes.
struct CallContext {
    char user_name[81] = {};
    char door_title[81] = {};
    char alias[81] = {};
    int16_t ansi_enabled = 1;
    int16_t security = 0;
    int16_t time_limit = 60;      // minutes, counted from log-on
    int32_t baud = 0;             // 0: a local call (there is no other local flag)
    int32_t locked_baud = 0;      // 0: the port is not locked
    int16_t irq = 0;              // 0: the port's usual IRQ
    char drop_path[81] = {};      // ends in a backslash once set
    int16_t port = 0;             // 1 = COM1; 0 in a local call
    // How a DOOR32.SYS BBS left the caller's line open in the door's process,
    // for handing it to the machine: 0 local, 1 serial, 2 telnet; and its
    // descriptor number (0 from every other drop file).
    int16_t comm_type = 0;
    int32_t comm_handle = 0;
    int16_t logon_hour = 0;
    int16_t logon_minute = 0;
    int16_t logon_second = 0;
};

extern CallContext call_context;
