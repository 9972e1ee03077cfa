// SEEPROM images as the FRU library finds them in the chassis directory: whatever the stored
// bytes, every operation on the container ends with an error number, never a crash, and what
// it stores back is an image the library reads again.

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "keel/libkeel.h"
#include "sim/Chassis.h"
#include "sim/DurableFile.h"
#include "sim/RecordRegistry.h"
#include "sim/SeepromImage.h"

namespace {

// A chassis of its own for the whole run, and the centerplane's container in it.
struct Centerplane {
  Centerplane() {
    char pattern[] = "/tmp/keelfuzz.XXXXXX";
    root = mkdtemp(pattern);
    setenv("TARN_ROOT", root.c_str(), 1);
    std::filesystem::create_directories(sim::Chassis::seepromDirectory());
    sim::Chassis::makeDefault().store();
    fru_open_data_source("plix", 0);
    fru_nodehdl_t node = 0;
    fru_get_root(&node);
    fru_get_child(node, &node);    // chassis
    fru_get_child(node, &handle);  // CP, its first child
    image = sim::Chassis::seepromDirectory() + "/CP.img";
  }
  ~Centerplane() { std::filesystem::remove_all(root); }
  std::string root;
  std::string image;
  fru_nodehdl_t handle = 0;
};

std::vector<std::string> names(fru_errno_t rc, fru_strlist_t& list) {
  std::vector<std::string> out;
  if (rc != FRU_SUCCESS) return out;
  for (uint32_t i = 0; i < list.num; ++i) out.emplace_back(list.strs[i]);
  fru_destroy_strlist(&list);
  return out;
}

// Every field operation on one record of a segment, as the system's callers make them.
void exercise(fru_nodehdl_t c, const std::string& segment, const sim::RecordDef& def) {
  char* seg = const_cast<char*>(segment.c_str());
  int count = 0;
  fru_get_num_iterations(c, &seg, 0, def.name, &count, nullptr);
  const std::string base = std::string("/") + def.name + (def.iterated() ? "[1]" : "");
  for (size_t i = 0; i < def.fieldCount; ++i) {
    const std::string path = base + "/" + def.fields[i].name;
    void* data = nullptr;
    size_t length = 0;
    if (fru_read_field(c, &seg, 0, path.c_str(), &data, &length, nullptr) == FRU_SUCCESS)
      free(data);
    // An integer is handed over in 8 bytes: a value too wide for its field, one that fits any
    // field, and -1, which fits only a signed one.
    const sim::FieldDef& field = def.fields[i];
    std::vector<char> bytes(field.exchangedWidth(), 'x');
    fru_update_field(c, seg, 0, path.c_str(), bytes.data(), bytes.size());
    if (field.integer()) {
      for (char fill : {'\0', '\xff'}) {
        std::fill(bytes.begin(), bytes.end(), fill);
        bytes.back() = fill ? fill : 0x7f;
        fru_update_field(c, seg, 0, path.c_str(), bytes.data(), bytes.size());
      }
    }
  }
  if (def.iterated()) {
    fru_delete_element(c, seg, 0, (std::string(def.name) + "[1]").c_str());
    fru_update_field(c, seg, 0, (std::string("/") + def.name + "[+]").c_str(), nullptr, 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Centerplane cp;
  sim::replaceFileDurably(cp.image, std::string(reinterpret_cast<const char*>(data), size));
  const fru_nodehdl_t c = cp.handle;
  fru_strlist_t list{};
  for (const std::string& segment : names(fru_list_segments(c, &list), list)) {
    fru_segdef_t def{};
    fru_get_segment_def(c, segment.c_str(), &def);
    for (const std::string& element : names(fru_list_elems_in(c, segment.c_str(), &list), list)) {
      if (const sim::RecordDef* record = sim::findRecord(element)) {
        exercise(c, segment, *record);
        fru_delete_element(c, segment.c_str(), 0, record->name);
      }
    }
    fru_remove_segment(c, segment.c_str());
  }
  // Whatever was stored back is an image again.
  std::string stored, why;
  sim::SeepromImage image;
  if (sim::readWholeFile(cp.image, stored) &&
      stored != std::string(reinterpret_cast<const char*>(data), size) &&
      !sim::SeepromImage::parse(stored, image, why))
    abort();
  return 0;
}
