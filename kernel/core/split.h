// Text splitting at a split character (ztxany, ztxnext) and the decimal reader wzrlchr.
#pragma once

namespace kernel {

class ServiceTable;

void install_splitting(ServiceTable& table);

}  // namespace kernel
