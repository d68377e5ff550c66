// Storing a job's graphs: each graph's colours and elements (a linked area's link made its
// AREA attributes, a border added as an outline round the whole graph) written as a graph
// segment for the device the session names.
#include "kernel/job/job_graphs.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "host/status.h"
#include "kernel/core/kernel.h"
#include "kernel/core/link_text.h"
#include "kernel/core/log.h"
#include "kernel/core/options.h"
#include "kernel/graphics/graphplay.h"
#include "kernel/job/job.h"

namespace kernel {

using host::Status;
using nlohmann::json;

namespace {

// The device a graph is made for: the DEVICE option, or PNG when the session names none, so
// that a destination without a graph device of its own still plays the graph into an image.
constexpr std::string_view default_graph_device = "PNG";

std::string graph_device(Kernel& k) {
  const Options::Option* option = k.options().find("DEVICE");
  std::string device = option ? option->text : std::string();
  while (!device.empty() && device.back() == ' ') device.pop_back();
  return device.empty() ? std::string(default_graph_device) : device;
}

Status store_graph(Kernel& k, const json& graph) {
  GraphSegmentWriter writer(graph["name"].get<std::string>(), graph.value("width", 6.0),
                            graph.value("height", 4.0), graph_device(k));
  if (graph.value("border", false)) writer.header().flags = host::segment_flags::has_border;
  if (graph.contains("colours")) {
    int32_t index = 0;
    // Components 0-255 as the segment's 16-bit ones.
    for (const json& c : graph["colours"])
      writer.colour(index++, static_cast<uint16_t>(c[0].get<int>() * 257),
                    static_cast<uint16_t>(c[1].get<int>() * 257),
                    static_cast<uint16_t>(c[2].get<int>() * 257));
  }
  if (graph.contains("elements")) {
    for (const json& e : graph["elements"]) {
      GraphSegmentWriter::Element element;
      element.shape = find_graph_shape(e["shape"].get<std::string>())->shape;
      if (e.contains("part")) element.kind = find_graph_part(e["part"].get<std::string>())->kind;
      element.colour = e.value("colour", -1);
      element.fill = e.value("fill", false) ? 1 : 0;
      element.points = e.value("points", std::vector<double>{});
      element.text = e.value("text", "");
      element.text_height = e.value("height", 0.0f);
      element.font = e.value("font", "");
      // A linked area of two points is the rectangle between them, of more the polygon
      // through them; its text is the AREA's link attribute.
      if (element.shape == host::graph_shape::linked_area) {
        element.link_shape = element.points.size() == 4 ? "rect" : "poly";
        element.text = area_attributes(e["link"].get<std::string>());
      }
      writer.element(element);
    }
  }
  // A graph with a border has it as one of its elements, an outline round the whole graph,
  // unless the job drew its own: a destination that keeps borders draws it, one that takes
  // them out finds it.
  const auto own_border = [&] {
    if (!graph.contains("elements")) return false;
    for (const json& e : graph["elements"])
      if (e.value("part", "") == "border") return true;
    return false;
  };
  if (graph.value("border", false) && !own_border()) {
    GraphSegmentWriter::Element border;
    border.shape = host::graph_shape::rectangle;
    border.kind = host::graph_kind::border;
    border.colour = -1;
    border.fill = 0;
    border.points = {0, 0, 100, 100};
    writer.element(border);
  }
  return writer.write(k.catalogs(), graph_library, graph_catalog);
}

}  // namespace

bool store_graphs(Kernel& k, const json& job) {
  if (!job.contains("procedures")) return true;
  std::vector<std::pair<std::string, const json*>> graphs;
  for (size_t p = 0; p < job["procedures"].size(); ++p) {
    const json& procedure = job["procedures"][p];
    if (!procedure.contains("output")) continue;
    const std::string place = "/procedures/" + std::to_string(p) + "/output/";
    for (size_t o = 0; o < procedure["output"].size(); ++o) {
      const json& object = procedure["output"][o];
      if (object["kind"] == "graph") graphs.emplace_back(place + std::to_string(o), &object);
      if (object["kind"] != "by_group" || !object.contains("output")) continue;
      for (size_t i = 0; i < object["output"].size(); ++i)
        if (object["output"][i]["kind"] == "graph")
          graphs.emplace_back(place + std::to_string(o) + "/output/" + std::to_string(i),
                              &object["output"][i]);
    }
  }
  for (const auto& [place, graph] : graphs) {
    const Status status = store_graph(k, *graph);
    if (!host::failed(status)) continue;
    std::fprintf(stderr, "kelhost: %s: the graph cannot be stored: %s (status %08X)\n",
                 place.c_str(), Log::status_text(status).c_str(), static_cast<unsigned>(status));
    return false;
  }
  return true;
}

}  // namespace kernel
