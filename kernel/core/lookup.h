// Lookup trees (ztrebld, ztrefnd): height-balanced binary trees over nodes the caller owns.
#pragma once

namespace kernel {

class ServiceTable;
void install_lookup_trees(ServiceTable& table);

}  // namespace kernel
