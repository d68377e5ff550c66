// kelsyslibs: the kernel's links to the system's image libraries (libpng, giflib, libjpeg) and
// to SQLite, opened at the first call into them (kernel/core/system_libraries.cpp). It has no
// code of its own: the kernel looks the libraries' functions up through it.
extern "C" int kel_system_libraries_linked() { return 1; }
