// The host's local time as the machine's clock.
#pragma once

#include "pc/host/services.h"

namespace host {

class RealClock final : public pc::Clock {
public:
    pc::DateTime now() override;
};

}  // namespace host
