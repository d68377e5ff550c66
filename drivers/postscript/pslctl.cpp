// The PostScript driver's font scale flag, read from the printer's registry beside the
// typeface's other settings.
#include "drivers/postscript/pslctl.h"

#include <algorithm>
#include <string>

#include "drivers/common/yugpreg.h"
#include "host/services.h"

namespace psl {

host::Status GetScaleFactor(FontRecord* font, const FontKey* key) {
  font->scale_flag = 0;
  const auto typeface_length = static_cast<size_t>(std::clamp<int16_t>(key->typeface.length, 0, 256));
  const std::string path = "PRINTER SETUP\\FONTS\\" + std::string(key->typeface.text, typeface_length);
  void* typeface = nullptr;
  // yugporg refuses a path past the registry's room as a key that does not exist.
  if (host::failed(yugporg(font->task_context, key->printer.text, key->printer.length, &typeface,
                           path.data(), static_cast<int32_t>(path.size()))))
    return 0;
  int32_t type = 0, scale = 0, length = static_cast<int32_t>(sizeof scale);
  if (!host::failed(yaaqval(font->task_context, typeface, "Scale", 5, &type, &scale, &length, 0, 0)) &&
      length > 0 && scale != 0)
    font->scale_flag = 1;
  return yaaclos(font->task_context, typeface);
}

}  // namespace psl
