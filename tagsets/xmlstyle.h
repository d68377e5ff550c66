// The style classes of the tagset destination's "xml" and "latex" namespaces: the markup
// font, colour, environment and environment manager under the names a tagset document
// creates them by. Only LATEX.ENVIRONMENT (ltxenv.h) adds routines of its own.
#pragma once
#include "host/objects.h"

// The loaders kelxml's main routes "xml" and "latex" requests to.
host::Status xmlfont(host::ClassLoadRequest* request);  // "xml" "font"
host::Status xmlclr(host::ClassLoadRequest* request);   // "xml" "color"
host::Status xmlenv(host::ClassLoadRequest* request);   // "xml" "environment"
host::Status xmlenvm(host::ClassLoadRequest* request);  // "xml" "env_mgr"
host::Status ltxfont(host::ClassLoadRequest* request);  // "latex" "font"
host::Status ltxclr(host::ClassLoadRequest* request);   // "latex" "color"
host::Status ltxenvm(host::ClassLoadRequest* request);  // "latex" "env_mgr"
