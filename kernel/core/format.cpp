// The host formatter.
#include "kernel/core/format.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace kernel {

// Expands a printf-like format into text appended to a string, with directives of its own for
// severities, line ends and blank-padded fields. One pass parses each directive into flags, width,
// precision and length; a switch then either writes straight to the output or builds a text that
// is appended and, on request, recorded. Standard conversions are rebuilt as a small spec for
// snprintf. Arguments are taken in directive order, so their types must match the format.
const char* severity_text(int level) {
  switch (level) {
    case 2: return "WARNING";
    case 3: return "NOTE";
    case 4: return "FATAL";
    default: return "ERROR";  // %z and %1z
  }
}

namespace {

// Formats one standard conversion through snprintf, from a rebuilt conversion spec.
template <typename T>
std::string convert(const std::string& spec, T value) {
  char small[128];
  int n = std::snprintf(small, sizeof small, spec.c_str(), value);
  if (n < 0) return {};
  // snprintf returns the full length even when it cut the text: 127 characters fit beside the
  // terminating NUL, 128 need the second pass.
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, n);
  std::string big(n + 1, '\0');
  std::snprintf(big.data(), big.size(), spec.c_str(), value);
  big.resize(n);
  return big;
}

}  // namespace

void format_text(std::string& out, const char* format, va_list args,
                 std::vector<std::string>* arguments) {
  if (!format) return;
  const char* p = format;
  while (*p) {
    if (*p != '%') {
      out += *p++;
      continue;
    }
    const char* start = p++;
    if (*p == '%') {
      out += '%';
      ++p;
      continue;
    }
    // flags, width, precision, length
    std::string flags;
    while (*p && std::strchr("-+ #0", *p)) flags += *p++;
    // A starred width is the first argument of its directive, before a starred precision.
    bool star_width = false;
    int width = -1, star_value = 0;
    if (*p == '*') {
      star_width = true;
      star_value = va_arg(args, int);
      ++p;
    } else if (*p >= '0' && *p <= '9') {
      width = 0;
      while (*p >= '0' && *p <= '9') width = width * 10 + (*p++ - '0');
    }
    std::string precision;
    if (*p == '.') {
      // The dot is kept, so an empty string means no precision; "%.*f" with 2 gives ".2".
      precision += *p++;
      if (*p == '*') {
        precision += std::to_string(va_arg(args, int));
        ++p;
      } else {
        while (*p >= '0' && *p <= '9') precision += *p++;
      }
    }
    std::string length;
    while (*p && std::strchr("hljtL", *p)) length += *p++;  // z is the severity directive here
    // At the end of the format p stays on the NUL, so a lone "%" reaches the default case and is
    // copied.
    char conv = *p ? *p++ : '\0';

    std::string text;
    switch (conv) {
      case 'n':
        out += '\n';
        continue;
      case 'm':  // a margin mark of the host's log; this log has no margins
        continue;
      case 'z':
        // The width is the level and no argument is taken: "%2z" writes "WARNING: ".
        out += severity_text(width < 0 ? 1 : width);
        out += ": ";
        continue;
      case 'b': {
        // The field needs no NUL, but must hold n readable bytes; "AB" padded to eight gives "AB".
        int n = width < 0 ? 8 : width;
        const char* s = va_arg(args, const char*);
        if (s) {
          int len = n;
          while (len > 0 && s[len - 1] == ' ') --len;
          text.assign(s, len);
        }
        break;
      }
      case 's': {
        // The star is a byte count here, not a minimum width: 3 with "abcdef" gives "abc". A
        // negative count reads up to the NUL.
        if (star_width) {  // (length, pointer)
          int len = star_value;
          const char* s = va_arg(args, const char*);
          if (s) text = len < 0 ? std::string(s) : std::string(s, len);
        } else {
          const char* s = va_arg(args, const char*);
          std::string spec = "%" + flags + (width >= 0 ? std::to_string(width) : "") + precision + "s";
          text = convert(spec, s ? s : "(null)");
        }
        break;
      }
      case 'c': case 'd': case 'i': case 'u': case 'x': case 'X': case 'o': {
        int w = star_width ? star_value : width;
        std::string spec = "%" + flags + (w >= 0 ? std::to_string(w) : "") + precision;
        if (conv == 'c') {
          text = convert(spec + "c", va_arg(args, int));
        } else if (length == "ll" || length == "j") {
          text = convert(spec + "ll" + conv, va_arg(args, long long));
        } else if (length == "l" || length == "t") {
          text = convert(spec + "l" + conv, va_arg(args, long));
        } else {
          text = convert(spec + conv, va_arg(args, int));
        }
        break;
      }
      case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': {
        int w = star_width ? star_value : width;
        std::string spec = "%" + flags + (w >= 0 ? std::to_string(w) : "") + precision + conv;
        text = convert(spec, va_arg(args, double));
        break;
      }
      case 'p':
        text = convert("%p", va_arg(args, void*));
        break;
      default:  // unknown directive: copied as it stands
        out.append(start, p - start);
        continue;
    }
    // Only cases that break arrive here; those that continue, such as %n and %z, add no entry to
    // arguments.
    out += text;
    if (arguments) arguments->push_back(text);
  }
}

std::string format_text(const char* format, ...) {
  std::string out;
  va_list ap;
  va_start(ap, format);
  format_text(out, format, ap);
  va_end(ap);
  return out;
}

}  // namespace kernel
