// PRINTER.ROW and PRINTER.TCELL (psotcell.cpp): the loaders of the printer's rows and cells.
#pragma once
#include "host/objects.h"

host::Status psotcell(host::ClassLoadRequest* request);
host::Status psotrow(host::ClassLoadRequest* request);
