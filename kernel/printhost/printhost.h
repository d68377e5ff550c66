// The host's side of the printing device manager: vector 222 loads kelxug on first use, the
// display is absent, and the services the device manager's easels call for their output
// filerefs, transcoders, printer words and shown messages.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/imageservices.h"
#include "host/printing.h"

namespace kernel {

class Modules;
class ServiceTable;
class Transcoder;

class PrintHost {
 public:
  PrintHost();
  ~PrintHost();
  void install(ServiceTable& table);
  // Hangs the display record, the colour block and the display colours' names on the anchor.
  void attach(host::GlobalControlBlock& gcb, host::PoolObject* colour_pool);

  // The high bytes of a colour's components count when colours are compared.
  static constexpr uint16_t colour_mask = 0xFF00;

  // What yxrpars built for one fileref: its options so far and where its reading stands.
  struct FilerefOptions {
    int32_t encoding_id = 0;
    int32_t state = 0;     // 0 before an option name, 1 after it, 2 after "=", 3 after a value
    std::string name;      // the option being read
    bool bad = false;
  };
  FilerefOptions* fileref_options(void* options);
  FilerefOptions* new_fileref_options();

  // Transcoders made by wztxtri and not yet freed.
  struct HeldTranscoder;
  host::Transcoder* new_transcoder(int32_t from, int32_t to, host::Status* status);
  host::Status free_transcoder(host::Transcoder* transcoder);
  Transcoder* converter(host::Transcoder* transcoder);
  size_t live_transcoders() const { return transcoders_.size(); }

  // Every command wzoscmd was asked to run, with its task context. Nothing runs: this host
  // has no viewer to show a printer's file. Tests choose the completion code it answers.
  struct Command {
    std::string text;
    host::TaskContext* context;
  };
  const std::vector<Command>& commands() const { return commands_; }
  void record_command(std::string text, host::TaskContext* context) {
    commands_.push_back({std::move(text), context});
  }
  void set_command_completion(int32_t code) { command_completion_ = code; }
  int32_t command_completion() const { return command_completion_; }

  // The host image services module KELZIMG (image_services.cpp): installed as a module of
  // the kernel's own; each entry call makes a module object that lives until its end.
  struct ImageServicesObject;
  void add_image_services(Modules& modules);
  host::ImageServices* new_image_services();
  ImageServicesObject* image_services_object(host::ImageServices* services);
  bool end_image_services(host::ImageServices* services);
  size_t live_image_services() const { return image_services_.size(); }
  // Makes every later start (image_services_start) or operation of that code fail; 0 stops.
  static constexpr int32_t image_services_start = -1;
  void fail_image_services(int32_t operation) { failing_image_operation_ = operation; }
  bool image_services_fail(int32_t operation) const {
    return failing_image_operation_ != 0 && failing_image_operation_ == operation;
  }

  // Every text zuxpmsg showed, in order.
  const std::vector<std::string>& shown() const { return shown_; }
  void show(std::string text) { shown_.push_back(std::move(text)); }

 private:
  std::vector<std::unique_ptr<FilerefOptions>> fileref_options_;
  std::map<host::Transcoder*, std::unique_ptr<HeldTranscoder>> transcoders_;
  // The last transcoder found: a driver converts every number and text through the same one.
  host::Transcoder* last_record_ = nullptr;
  Transcoder* last_converter_ = nullptr;
  std::vector<std::string> shown_;
  host::DisplayRecord display_record_{};
  host::DisplayAnchor display_anchor_{};
  host::ColourBlock colour_block_{};
  std::vector<Command> commands_;
  int32_t command_completion_ = 0;
  std::map<host::ImageServices*, std::shared_ptr<ImageServicesObject>> image_services_;  // shared: the type is image_services.cpp's
  int32_t failing_image_operation_ = 0;
};

}  // namespace kernel
