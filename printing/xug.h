// The device manager's own routines, shared by its files: the interface services it serves
// itself (under their interface names, in namespace xug) and the helpers of easels, printer
// options, font specifications and the device block.
#pragma once
#include <cstdint>

#include "host/printing.h"

namespace xug {

// ---- registry access, closing what it opened
class RegistryKey {
 public:
  explicit RegistryKey(host::TaskContext* context) : context_(context) {}
  ~RegistryKey() { close(); }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  // A null parent is the root; a negative length: up to a NUL.
  host::Status open(void* parent, const char* path, int32_t length = -1);
  // Takes a key someone else opened (yugpodk's).
  void adopt(void* key) { close(); key_ = key; }
  void close();
  void* get() const { return key_; }
  explicit operator bool() const { return key_ != nullptr; }

  // A text value into buffer (room bytes); *length gets its length.
  host::Status text(const char* name, char* buffer, int32_t room, int32_t* length) const;
  host::Status real(const char* name, double* value) const;
  host::Status integer(const char* name, int32_t* value) const;

 private:
  host::TaskContext* context_;
  void* key_ = nullptr;
};

// The system task context: no registry test is made for it.
bool is_system_context(const host::TaskContext* context);
host::TaskContext* current_task_context();
// The scope a task context's printer options and device block live in.
host::TaskContext* option_scope(host::TaskContext* context);
// A character option into buffer (room bytes); answers its length, 0 when it cannot be read.
int32_t character_option(int32_t number, char* buffer, int32_t room, host::TaskContext* context);
// A numeric option; 0 when it cannot be read. *read tells whether it could.
int32_t numeric_option(int32_t number, const char* name, host::TaskContext* context,
                       bool* read = nullptr);

// ---- easels (yugesl.cpp)
host::Easel* easel_of(void* handle);
host::Status CreateEasel(host::Easel** easel, host::TaskContext* context);
host::Status FreeEasel(host::Easel* easel);
void SetHostEaselEntryPoints(host::Easel* easel);
host::Status yuggpre(void** handle, int32_t x, int32_t y, int32_t width, int32_t height,
                     int32_t flags, host::TaskContext* context);
host::Status yuggesl(void* owner, void** handle, intptr_t w1, intptr_t w2, intptr_t w3,
                     intptr_t w4, intptr_t w5, intptr_t w6, intptr_t w7);
host::Status yuggose(void** handle, intptr_t w1, intptr_t w2, host::TaskContext* context);
host::Status yuggcle(void** handle, intptr_t w1, intptr_t w2, intptr_t w3, intptr_t w4,
                     intptr_t w5, intptr_t w6, host::TaskContext* context);
host::Status yugfesl(void* handle);
// Ends one listed image: takes its node off the easel's list and calls the easel's uime.
host::Status EndImage(host::Easel* easel, host::ImageNode* node);

// ---- image services that the easel tables name (kelxug.cpp)
host::Status yugsime(host::ImageRecord* image, int32_t a, int32_t b, int32_t c, int32_t d);

// ---- aggregates (yugagg.cpp)
host::Status yugbagg(void** aggregate, intptr_t w1, intptr_t w2, host::TaskContext* context);
host::Status yugmagg(void** aggregate, intptr_t w1, intptr_t w2, intptr_t w3,
                     host::TaskContext* context);
host::Status yugjagg(void** aggregate, void* first, void* second, host::TaskContext* context);
host::Status yugdbag(void* handle, void** aggregate, intptr_t w1, intptr_t w2);
host::Status yugdmag(void* handle, void** aggregate, intptr_t w1, intptr_t w2, intptr_t w3);
host::Status yugdjag(void* handle, void** aggregate, void* first, void* second);
host::Status yugdagg(void* handle, intptr_t w1, intptr_t w2, void* aggregate, intptr_t w3);
host::Status yugwagg(void* handle, void* aggregate, intptr_t w1, intptr_t w2, intptr_t w3);
host::Status yugapnt(void* aggregate, int32_t x, int32_t y);
host::Status yugalin(void* aggregate, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
host::Status yugabox(void* aggregate, int32_t x, int32_t y, int32_t width, int32_t height);
host::Status yugaarc(void* aggregate, int32_t cx, int32_t cy, int32_t rx, int32_t ry,
                     int32_t start, int32_t sweep);
host::Status yugenda(void* aggregate);
host::Status yugfagg(void* aggregate);
int16_t* yuggbox(void* aggregate);

// ---- colour names (yugclr.cpp)
host::Status yurgclr(int32_t ignored, host::ColourName** names, host::RgbRecord** values);
host::Status yurfclr();
host::Status yugr2c(const host::RgbRecord* rgb, char* name);
host::Status yugc2r(const char* name, host::RgbRecord* rgb);

// ---- printer options (yugpop.cpp)
host::Status GetOptionBlock(host::TaskContext* context, int32_t ignored,
                            host::PrinterOptionBlock** block);
host::Status SetDefaultOptions(host::TaskContext* context, host::PrinterOptionBlock* block);
host::Status GetPaperSize(host::TaskContext* context, host::PrinterOptionBlock* block);
double PhysicalMargin(host::TaskContext* context, const host::PrinterOptionBlock* block,
                      const char* side, int32_t side_length);
double Units2MM(const char* units);
host::Status yugqpop(host::TaskContext* context, host::PrinterOptionItem* items, int32_t count);
host::Status yugspop(host::TaskContext* context, host::PrinterOptionItem* items, int32_t count);
host::Status GetEaselPrintOptions(host::Easel* easel, host::PrinterOptionItem* items,
                                  int32_t count);
// Copies the task's printer options into the easel (26 items).
host::Status GetPrintOptions(host::Easel* easel);

// ---- font specifications (yugfont.cpp)
host::Status ParseSysprintFont(host::TaskContext* context, host::PrinterOptionBlock* block);
host::Status VerifyAttribute(host::TaskContext* context, void* key, const char* word,
                             int32_t length);
int32_t wzstrpq(char* text, int32_t length);
int32_t wzstver(const char* text, int32_t length, const char* set, int32_t set_length);

// ---- device block and print initialisation (yugpdb.cpp)
host::Status GetDefaultPrinter(host::TaskContext* context, host::PrinterName* name, void** key);
host::Status yugpini(host::TaskContext* context, int32_t word_1, int32_t word_2);
host::Status yuggpdb(host::PrinterDeviceBlock** block);

}  // namespace xug
