// keltsty: a library of the tests' own that exports no mcn_main, which the kernel must refuse.
extern "C" __attribute__((visibility("default"))) int keltsty_marker() { return 1; }
