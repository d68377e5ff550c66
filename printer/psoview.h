// The printer views (psoview.cpp): their loaders. PRINTER.REPORT_VIEW is in psorptv.cpp.
#pragma once
#include "host/objects.h"

// Declares nine loaders of one shape: each takes the host's class load request by pointer and
// answers a host status, so a caller can treat them all alike.
host::Status psotblv(host::ClassLoadRequest* request);
host::Status psotrev(host::ClassLoadRequest* request);
host::Status psobchv(host::ClassLoadRequest* request);
host::Status psobyv(host::ClassLoadRequest* request);
host::Status psogsgv(host::ClassLoadRequest* request);
host::Status psoprtv(host::ClassLoadRequest* request);
host::Status psofrev(host::ClassLoadRequest* request);
host::Status psorepv(host::ClassLoadRequest* request);
host::Status psorptv(host::ClassLoadRequest* request);
