// kelpdfaces: the printer drivers' links to the system's face libraries, opened at the first
// call into them (drivers/common/yugpflib.cpp). It has no code of its own: the drivers look
// the libraries' functions up through it.
extern "C" int kel_faces_linked() { return 1; }
