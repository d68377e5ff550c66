// Name services: znamdiv splits dotted library.catalog.member names, zunext splits a file
// name into stem, number and extension.
#pragma once

namespace kernel {

class ServiceTable;
void install_names(ServiceTable& table);

}  // namespace kernel
