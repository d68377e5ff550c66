// An easel of the tests' own with a PCL printer control block hung from it and an output
// channel onto a DISK file (printer PCLTEST, whose registry a test extends), a band raster
// over a buffer of the rows asked, and the decoder of the test tree to read the file back.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kel_source_dir.h"
#include "drivers/pcl/pclout.h"
#include "kernel/files/files.h"
#include "tests/drivers/common/driver_fixture.h"

namespace driver_tests {

class PclOutput : public DriverKernel {
 protected:
  PclOutput() : easel(std::make_unique<host::Easel>()) {
    file = "pcl_output_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".pcl";
    std::remove(file.c_str());
    load("[CORE\\PRINTING\\PRINTERS\\PCLTEST\\ADVANCED]\n\"Driver\" = \"KELPDPCL\"\n");
    easel->handle.easel = easel.get();
    easel->context = task();
    std::memcpy(easel->driver_name, "KELPDPCL", 8);
    std::memcpy(easel->language, "PCL", 3);
    easel->options.printer_name.length = 7;
    std::memcpy(easel->options.printer_name.text, "PCLTEST", 7);
    std::memcpy(easel->options.output_fileref, "        ", 8);
    EXPECT_EQ(k.files().assign(easel->options.output_fileref, "DISK", file), 0);
    std::memcpy(block.eye_catcher, pcl::printer_block_tag, 8);
    device().printer = &block;
    device().easel = easel.get();
    device().printer_mode = -1;
  }
  ~PclOutput() override {
    if (device().output) yugpcls(device().output, 0);
    std::remove(file.c_str());
  }

  pcl::PclDevice& device() { return block.device; }

  // Opens the channel (a byte stream) and a page of width x height dots at the resolution,
  // with a band buffer of so many rows (0: the whole page) of the bits a pixel.
  void open_output(int32_t width, int32_t height, int32_t dpi = 300, int32_t bits = 1, int32_t buffer_rows = 0) {
    host::FileOpenBlock attributes{0, 0x02, 0};
    ASSERT_EQ(yugpopn(easel.get(), &attributes, 0, &device().output), 0);
    pcl::PclDevice& d = device();
    d.resolution = dpi;
    d.unit_factor = std::max(1, (dpi >= 600 ? 600 : 300) / dpi);
    d.unit = dpi >= 600 ? 600 : 300;
    d.raster_width = width;
    d.raster_height = height;
    d.level = 50;
    d.paper_size = 2;
    d.colour_depth = bits;
    raster.geometry = &geometry;
    raster.rows = &rows;
    raster.state = &state;
    raster.raster_width = width;
    raster.page_height = height;
    raster.resolution = static_cast<int16_t>(dpi);
    pcl::set_pixel_layout(&raster, bits);
    const int32_t laid = bits == 4 || bits == 8 ? bits : 1;
    int32_t row_bytes = (width * laid + 7) / 8;
    row_bytes = (row_bytes + rows.row_alignment - 1) / rows.row_alignment * rows.row_alignment;
    bitmap.assign(static_cast<size_t>(row_bytes) * (buffer_rows > 0 ? buffer_rows : height), 0);
    raster.bitmap = bitmap.data();
    raster.buffer_length = static_cast<int32_t>(bitmap.size());
    ASSERT_EQ(pcl::yugprin(&raster), 0);
    d.raster = &raster;
    d.plane_row_bytes = (row_bytes + laid - 1) / laid;
    scan.assign(static_cast<size_t>(d.plane_row_bytes), 0);
    compressed.assign(static_cast<size_t>(d.plane_row_bytes), 0);
    seeds.assign(static_cast<size_t>(pcl::max_planes) * d.plane_row_bytes, 0);
    rows.scan = scan.data();
    rows.compressed = compressed.data();
    d.printer_seeds = seeds.data();
  }

  // Ends the last record, closes the channel and answers what reached the file.
  std::string finish() {
    OutputControlBlock* out = device().output;
    device().output = nullptr;
    yugpwrt(out);
    EXPECT_EQ(yugpcls(out, 1), 0);
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  // What the tests' decoder makes of the files (the fixture's own when none is given): its
  // JSON summary, a list of them for several files, or its refusal.
  std::string decoded(const std::vector<std::string>& files = {}) {
    std::string command = "python3 " + std::string(KEL_SOURCE_DIR) + "/tests/drivers/pcl/pcl_decode.py --raster";
    for (const std::string& f : files.empty() ? std::vector<std::string>{file} : files) command += " " + f;
    std::string out;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return "<no decoder>";
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << out;
    return out;
  }

  std::unique_ptr<host::Easel> easel;
  pcl::PrinterBlock block{};
  pcl::BandGeometry geometry{};
  pcl::RowBuffers rows{};
  pcl::DrawingState state{};
  pcl::BandRaster raster{};
  std::vector<uint8_t> bitmap, scan, compressed, seeds;
  std::string file;
};

}  // namespace driver_tests
