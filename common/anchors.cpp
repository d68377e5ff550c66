// The host anchors a module keeps from mcn_main.
#include "host/gcb.h"

host::GlobalControlBlock* v_global_gcb_anchor = nullptr;
void* v_global_pidb_anchor = nullptr;
