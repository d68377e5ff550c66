// This build runs in the character set its grammar tables were generated in, so neither
// switch ever asks for translation.
#include "common/wztxdotr.h"

int32_t wztxdotr() { return 0; }
int32_t wztxdods() { return 0; }
