// LATEX.ENVIRONMENT: the style environment of LaTeX output, which resolves the style slots
// into LaTeX words (lengths, \fontsize and the size commands, font families, \bf, \it, \sl)
// and colours into comma-separated fractions, in place of the markup environment's texts.
#pragma once
#include "host/objects.h"

// The loader kelxml's main routes "latex" "environment" to.
host::Status ltxenv(host::ClassLoadRequest* request);
