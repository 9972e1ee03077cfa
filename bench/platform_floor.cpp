// The floor of bench/whole_process.sh: what platprop's display cannot do without on this
// platform, and nothing of its own. It links what platprop links (like trivial_program), sets the
// locale of all categories from the environment, binds the command's text domain, looks the user
// up by id and the service group by the name the groups file maps it to, asks the catalogue for a
// text, reads the compact chassis copy and the centerplane's image file, and prints one line.
// With "write <scratch file>" it also makes what a property write cannot do without: two durable
// writes of an image slot's size (the value and its time stamp, one field per call of the FRU
// library), each one pwrite and one fdatasync, and an appended, dated line of the action log (both
// into the scratch file, never into the chassis). With "whole-write <scratch file>" it makes what
// a write that is whole and durable cannot do without besides: before the two fields, the change's
// intent stored and flushed (one write and one fdatasync of a journal), after them the journal
// marked done (one write), and the action log line flushed (one fdatasync). platprop at this
// program's cost would be at the floor; what it takes beyond is its own.

#include <fcntl.h>
#include <grp.h>
#include <libintl.h>
#include <pwd.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "tarn/TARNComponent.h"
#include "tarn/genFRUIDCommon.h"

namespace {

std::string readAll(const std::string& path) {
  std::string contents;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return contents;
  char buffer[16384];
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) contents.append(buffer, got);
  close(fd);
  return contents;
}

}  // namespace

int main(int argc, char** argv) {
  setlocale(LC_ALL, "");
  const char* rootVariable = getenv("TARN_ROOT");
  const std::string root = rootVariable ? rootVariable : "";
  bindtextdomain("VLMR_ESTARN_CMD", (root + "/opt/VLMRTARN/lib/locale").c_str());
  textdomain("VLMR_ESTARN_CMD");

  char userBuffer[256];
  passwd user{};
  passwd* userFound = nullptr;
  getpwuid_r(getuid(), &user, userBuffer, sizeof userBuffer, &userFound);
  // One "platsvc:<site group>" line, as platsim writes it.
  const std::string groups = readAll(root + "/etc/opt/VLMRTARN/.tarn_groups");
  const auto colon = groups.find(':');
  const auto end = groups.find('\n');
  const std::string site =
      colon == std::string::npos ? "platsvc" : groups.substr(colon + 1, end - colon - 1);
  char groupBuffer[256];
  group service{};
  group* groupFound = nullptr;
  getgrnam_r(site.c_str(), &service, groupBuffer, sizeof groupBuffer, &groupFound);

  const std::string chassis = readAll(root + "/var/opt/VLMRTARN/sim/chassis.cache");
  const std::string image = readAll(root + "/var/opt/VLMRTARN/sim/seeprom/CP.img");
  const std::string mode = argc == 3 ? argv[1] : "";
  const bool whole = mode == "whole-write";
  if (mode == "write" || whole) {
    const std::string scratch = argv[2];
    const int journal =
        whole ? open((scratch + ".journal").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0660) : -1;
    const std::string intent(136, 'j');
    if (whole && (pwrite(journal, intent.data(), intent.size(), 0) < 0 || fdatasync(journal) != 0))
      return 1;
    const int fd = open(scratch.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    const std::string slot(1400, 'x');
    for (off_t at : {off_t{4096}, off_t{8192}}) {
      if (pwrite(fd, slot.data(), slot.size(), at) < 0 || fdatasync(fd) != 0) return 1;
    }
    if (whole && pwrite(journal, intent.data(), 16, 0) < 0) return 1;
    const int log =
        open((scratch + ".log").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    const time_t now = time(nullptr);
    char when[32];
    const std::string line =
        std::string("Wrote platformtype:LYNX to centerplane  ") + ctime_r(&now, when);
    if (write(log, line.data(), line.size()) < 0) return 1;
    if (whole && fdatasync(log) != 0) return 1;
    close(log);
    close(fd);
    if (whole) close(journal);
  }
  printf("%s %s %s %zu %zu %d\n", gettext("platformtype"),
         TARNComponent::defaultPlatformTypeString.c_str(), fruPropsPrivate2Record.name.c_str(),
         chassis.size(), image.size(), userFound && groupFound);
  return 0;
}
