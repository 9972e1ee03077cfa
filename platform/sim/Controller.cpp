#include "sim/Controller.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "sim/ChassisError.h"
#include "sim/DurableFile.h"
#include "sim/FileLock.h"
#include "sim/FruTree.h"
#include "tarn/DurableFile.h"
#include "tarn/Root.h"
#include "tarn/UniqueFd.h"

namespace sim {

namespace {

namespace fs = std::filesystem;

constexpr char kGroupsFile[] = "/etc/opt/VLMRTARN/.tarn_groups";
constexpr const char* kControllerDirectories[] = {
    "/var/opt/VLMRTARN/sim/seeprom", "/etc/opt/VLMRTARN",
    "/var/opt/VLMRTARN/TARN1.4.1/adm/platform", "/var/opt/VLMRTARN/adm",
    "/opt/VLMRTARN/lib/locale"};

std::string primaryGroup() {
  const group* g = ::getgrgid(::getgid());
  return g ? g->gr_name : std::to_string(::getgid());
}

// A blank image written without a flush of its own; the caller flushes them all at once.
void writeBlankInBulk(const std::string& path, const std::string& blank) {
  tarn::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  const int error = fd ? tarn::writeAll(fd.get(), blank) : errno;
  if (error != 0) throw ChassisError("cannot write " + path + ": " + strerror(error), error);
}

void flushFileSystem(const std::string& directory) {
  tarn::UniqueFd fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd || ::syncfs(fd.get()) != 0) throw ChassisError("cannot flush " + directory);
}

bool below(const std::string& path, const std::string& top) {
  return !top.empty() && path.size() > top.size() && path.compare(0, top.size(), top) == 0 &&
         path[top.size()] == '/';
}

// Each image goes under its own lock, so that a writer in the middle of changing it finishes
// first; lock files stay, since a lock file removed while held locks nothing.
void removeImages(const Chassis& before, const Chassis& after, const std::string& renewed) {
  FruTree old(before), now(after);
  for (int index : old.containers()) {
    const std::string path = old.path(index);
    if (now.find(path) >= 0 && !below(path, renewed)) continue;
    const std::string image = FruTree::imagePath(path);
    FileLock lock(image + ".lock");
    if (::unlink(image.c_str()) != 0 && errno != ENOENT)
      throw ChassisError("cannot remove " + image + ": " + strerror(errno));
  }
}

void addImages(const Chassis& after) {
  FruTree now(after);
  const std::string blank = SeepromImage().serialize();
  for (int index : now.containers()) {
    const std::string image = FruTree::imagePath(now.path(index));
    FileIdentity there;
    if (FileIdentity::ofPath(image, FileIdentity::Times::left, there) == 0) continue;
    FileLock lock(image + ".lock");  // a writer may have made it meanwhile
    if (FileIdentity::ofPath(image, FileIdentity::Times::left, there) != 0)
      replaceFileDurably(image, blank);
  }
}

// The images that go are removed before the description that no longer names them is stored,
// under the chassis lock, so that nobody writes them as the new board's meanwhile.
void change(const std::function<void(Chassis&)>& edit, const std::string& renewed) {
  Chassis after;
  Chassis::modify([&](Chassis& chassis) {
    const Chassis before = chassis;
    edit(chassis);
    removeImages(before, chassis, renewed);
    after = chassis;
  });
  addImages(after);
}

}  // namespace

void createController(const Chassis& chassis, bool replace) {
  const std::string groups = tarn::rootPath(kGroupsFile);
  const std::string simDir = Chassis::directory();
  if (!replace && (fs::exists(simDir) || fs::exists(groups)))
    throw ChassisError("a system controller exists already under " + tarn::rootPath("/") +
                       " (use --force to replace it)");
  std::error_code ec;
  // The change counter stays: processes that have it mapped learn of the new chassis by it.
  for (const auto& entry : fs::directory_iterator(simDir, ec)) {
    if (entry.path().filename() == "changes") continue;
    fs::remove_all(entry.path(), ec);
    if (ec) throw ChassisError("cannot remove " + entry.path().string() + ": " + ec.message());
  }
  for (const char* dir : kControllerDirectories) {
    ec.clear();
    fs::create_directories(tarn::rootPath(dir), ec);
    if (ec) throw ChassisError("cannot create " + tarn::rootPath(dir) + ": " + ec.message());
  }
  replaceFileDurably(groups, "platsvc:" + primaryGroup() + "\n");
  FruTree tree(chassis);
  // Blank images in bulk, made durable by one flush of the file system before the description
  // that names them is stored.
  const std::string blank = SeepromImage().serialize();
  for (int index : tree.containers()) writeBlankInBulk(FruTree::imagePath(tree.path(index)), blank);
  flushFileSystem(Chassis::seepromDirectory());
  chassis.store();
}

void changeChassis(const std::function<void(Chassis&)>& edit) { change(edit, ""); }

void changeBoard(const std::string& slot, const std::string& boardType) {
  std::string renewed;
  {
    const Chassis now = Chassis::load();
    if (now.isPresent(slot) && now.boardType(slot) == boardType) return;
    FruTree tree(now);
    const int location = tree.findUnit(slot);
    if (location >= 0) renewed = tree.path(location);
  }
  change([&](Chassis& chassis) { chassis.setBoardType(slot, boardType); }, renewed);
}

SeepromImage readImage(const std::string& containerPath) {
  const std::string path = FruTree::imagePath(containerPath);
  std::string bytes, why;
  SeepromImage image;
  if (!readWholeFile(path, bytes)) {
    if (errno == ENOENT) return image;
    throw ChassisError("cannot read " + path + ": " + strerror(errno));
  }
  if (!SeepromImage::parse(bytes, image, why))
    throw ChassisError("damaged SEEPROM image " + path + ": " + why);
  return image;
}

Damage damageImage(const std::string& containerPath, const std::string& segment,
                   const std::string& record) {
  const std::string path = FruTree::imagePath(containerPath);
  FileLock lock(path + ".lock");
  SeepromImage image = readImage(containerPath);
  Segment* found = image.segment(segment);
  if (!found) return Damage::noSegment;
  if (record.empty())
    found->damage();
  else if (!found->damageRecord(record))
    return Damage::noRecord;
  replaceFileDurably(path, image.serialize());
  return Damage::done;
}

}  // namespace sim
