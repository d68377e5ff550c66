// The host's numeric reading service wzifmn: a number from a fixed-width text.
#pragma once

namespace kernel {

class ServiceTable;
void install_numeric_reading(ServiceTable& table);

}  // namespace kernel
