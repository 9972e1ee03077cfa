// Chassis descriptions as read from the chassis directory: any text is either refused with
// ChassisError or accepted, and an accepted one stores back to a description that reads the
// same. The same text, sealed as a compact form of a description, must read as the same
// chassis as it decodes to, or be refused.

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "sim/Chassis.h"
#include "sim/ChassisError.h"
#include "sim/Crc32.h"
#include "sim/FruTree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    const sim::Chassis chassis = sim::Chassis::parse(text);
    const std::string stored = chassis.serialize();
    if (sim::Chassis::parse(stored).serialize() != stored) abort();
    sim::FruTree tree(chassis);
    for (int c : tree.containers())
      if (tree.find(tree.path(c)) != c) abort();
  } catch (const sim::ChassisError&) {
  }
  struct stat none {};
  std::string compact = "chassis-cache 2 0 0 0 0\n" + text;
  if (!compact.empty() && compact.back() != '\n') compact += '\n';
  compact += "crc " + std::to_string(sim::crc32(compact.data(), compact.size())) + "\n";
  try {
    sim::Chassis chassis;
    if (sim::Chassis::fromCompact(compact, none, chassis)) {
      const std::string stored = chassis.serialize();
      if (sim::Chassis::parse(stored).serialize() != stored) abort();
    }
  } catch (const sim::ChassisError&) {
  }
  return 0;
}
