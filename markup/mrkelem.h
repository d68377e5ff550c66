// The markup destination's element classes: MARKUP.FONT, MARKUP.COLOR and MARKUP.ENV_MGR,
// which only carry the "markup" namespace so that a markup document finds its children by
// class name; the table, row and cell keep the document's put block beside them.
#pragma once
#include "host/objects.h"

// The loaders kelmrk's main routes "markup" requests to.
host::Status mrkfont(host::ClassLoadRequest* request);  // "font"
host::Status mrkclr(host::ClassLoadRequest* request);   // "color"
host::Status mrkenvm(host::ClassLoadRequest* request);  // "env_mgr"
