// The host's numeric text services: wzifmn reads a number from a fixed-width text; wzfmif
// and wzfmff write a double's integer and fraction digits.
#pragma once

namespace kernel {

class ServiceTable;
void install_numeric_reading(ServiceTable& table);

}  // namespace kernel
