// Whether a link a job gives (a reference base, a URL of a style or a destination, a graph's
// linked area) may be written into a report: the schemes a report links to are allowed,
// and a scheme that runs code or carries a document of its own where the link is followed
// (javascript:, vbscript:, data:) is not.
#pragma once
#include <string>
#include <string_view>

namespace kernel {

// Empty when the link may be written; else what was expected, for the job's message:
// http, https, mailto, ftp and file links, relative references and fragment names.
std::string link_fault(std::string_view link);

// The allowed schemes, as the messages and the documentation name them.
inline constexpr const char* allowed_link_schemes =
    "http:, https:, mailto:, ftp: or file:, a relative reference or a #fragment";

// The attribute text of a graph's linked area, as an image map's AREA carries it:
// HREF="link", the link's '&', '"', '<' and '>' written as entities.
std::string area_attributes(std::string_view link);

}  // namespace kernel
