// blacklist FILE list|add|remove: the POST blacklist file through BlacklistUtls.

#include <errno.h>
#include <libintl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <list>
#include <string>

#include "Columns.h"
#include "CommandError.h"
#include "Commands.h"
#include "JsonOutput.h"
#include "Location.h"
#include "Message.h"
#include "framework/Log.h"
#include "framework/MessageIds.h"
#include "tarn/BlacklistUtls.h"
#include "tarn/RoleLock.h"
#include "tarn/Root.h"
#include "tarn/TARNComponent.h"

namespace tarnstat {

namespace {

// A path under one of the system's own directories lives under the root, as every path of the
// system does; any other path is the file as given.
std::string blacklistPath(const std::string& given) {
  static const char* const kSystemDirs[] = {"/etc/opt/VLMRTARN/", "/var/opt/VLMRTARN/",
                                            "/opt/VLMRTARN/"};
  for (const char* dir : kSystemDirs)
    if (given.compare(0, strlen(dir), dir) == 0) return tarn::rootPath(given);
  return given;
}

bool isThere(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

[[noreturn]] void noBlacklistFile(const std::string& file) {
  throw CommandError(tarn::CLI_ITEM_DOES_NOT_EXIST,
                     format(gettext("there is no blacklist file %s"), file.c_str()));
}

// Refuses, before anything is asked, a blacklist that cannot be added to: a file that cannot be
// made (its directory missing) or not written (the user's rights).
void requireWritable(const std::string& file) {
  const std::string dir = file.find('/') == std::string::npos
                              ? std::string(".")
                              : file.substr(0, std::max<size_t>(file.rfind('/'), 1));
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    throw CommandError(tarn::CLI_ITEM_DOES_NOT_EXIST,
                       format(gettext("the blacklist %s cannot be made: there is no directory %s"),
                              file.c_str(), dir.c_str()));
  const std::string& written = isThere(file) ? file : dir;
  if (access(written.c_str(), W_OK) != 0) {
    const int error = errno;
    const Said failure =
        say("the blacklist %s cannot be written: %s", file.c_str(), strerror(error));
    TARN_LOG(4, "tarnstat: %s", failure.logged.c_str());
    const bool denied = error == EACCES || error == EPERM || error == EROFS;
    throw CommandError(denied ? tarn::CLI_PERMISSION_DENIED : tarn::CLI_UNEXPECTED_ERROR,
                       failure.shown);
  }
}

// A part whose entry is its whole board, and the finest entry that holds it: its indices up
// to the count, with the holder's type.
struct FinerEntry {
  tarn::TARNComponentType_t part;
  tarn::TARNComponentType_t holder;
  unsigned indices;
};
constexpr FinerEntry kFinerEntries[] = {
    {tarn::TYPE_DIMM, tarn::TYPE_DIMM_BANK, 2},  // the DIMMs of its bank
    {tarn::TYPE_ECACHE, tarn::TYPE_PROC, 1},     // its processor
};

enum class Change { Add, Remove };

// What a failed change of the file says of its cause, where the result tells one; the library
// says no more than that the lock could not be had, so a lock held past the bound is named.
std::string causeOf(int result) {
  const tarn::RoleLock::Busy& busy = tarn::RoleLock::lastBusy();
  if (result == FILE_OPEN_FAILED && !busy.path.empty()) {
    if (busy.holder > 0)
      return format(gettext("the blacklist is busy, held by process %d for more than %d seconds"),
                    static_cast<int>(busy.holder), tarn::FileLock::kWaitBoundSeconds);
    return format(gettext("the blacklist is busy, held by another process for more than %d "
                          "seconds"),
                  tarn::FileLock::kWaitBoundSeconds);
  }
  if (result == FILE_PARSING_FAILED) return gettext("the file does not read as a blacklist");
  return "";
}

// What add and remove tell from a result of the library.
[[noreturn]] void failBlacklist(Change change, const std::string& file, const std::string& name,
                                int result) {
  if (result == INVALID_TOKTYPE || result == BLACKLIST_POSITION_NOT_VALID ||
      result == INVALID_COMP_ID)
    throw CommandError(tarn::CLI_USAGE_ERROR,
                       format(gettext("%s cannot be blacklisted"), name.c_str()));
  if (result == INVALID_BLACKLIST_ARGS)
    throw CommandError(tarn::CLI_USAGE_ERROR,
                       gettext("the comment cannot be kept in a blacklist line"));
  const std::string cause = causeOf(result);
  Said failure;
  if (cause.empty())
    failure = change == Change::Add ? say("adding %s in %s failed", name.c_str(), file.c_str())
                                    : say("removing %s in %s failed", name.c_str(), file.c_str());
  else
    failure = change == Change::Add
                  ? say("adding %s in %s failed: %s", name.c_str(), file.c_str(), cause.c_str())
                  : say("removing %s in %s failed: %s", name.c_str(), file.c_str(), cause.c_str());
  TARN_LOG(4, "tarnstat: %s: %d", failure.logged.c_str(), result);
  throw CommandError(tarn::CLI_UNEXPECTED_ERROR, failure.shown);
}

[[noreturn]] void failReading(const std::string& file, int result) {
  const Said failure = say("reading the blacklist %s failed", file.c_str());
  TARN_LOG(4, "tarnstat: %s: %d", failure.logged.c_str(), result);
  throw CommandError(tarn::CLI_UNEXPECTED_ERROR, failure.shown);
}

// What a change of the blacklist is about: the component named, the entry that stands for
// it, and the name of the component that entry reads back as: what POST really leaves out.
struct Target {
  std::string named;
  TARNComponent component;
  xcp_parse_blacklist_t entry;
  std::string entryName;
  bool coarser;  // the entry stands for more than the part named
};

Target targetOf(Change change, const std::string& file, const std::string& text) {
  Target t{};
  const BlacklistTarget named = resolveBlacklistTarget(text);
  t.named = named.named;
  t.component = named.component;
  const int converted = BlacklistUtls::compToXc(t.component, t.entry, true);
  if (converted != 0) failBlacklist(change, file, t.named, converted);
  TARNComponent read;
  if (BlacklistUtls::xcToComp(t.entry, read) != 0) read = t.component;
  t.entryName = componentName(read);
  t.coarser = named.holds || t.entryName != componentName(t.component);
  return t;
}

// The finest entry that holds the named part, when it is finer than the one it converts to;
// empty when there is none.
std::string finerEntry(const Target& t) {
  for (const FinerEntry& f : kFinerEntries) {
    if (f.part != t.component.type) continue;
    TARNComponent holder = t.component;
    holder.type = f.holder;
    uint8_t* const indices[] = {&holder.index1, &holder.index2, &holder.index3};
    for (unsigned i = f.indices; i < 3; ++i) *indices[i] = 255;
    xcp_parse_blacklist_t entry{};
    if (BlacklistUtls::compToXc(holder, entry, true) != 0) return "";
    const std::string name = componentName(holder);
    return name != t.entryName ? name : "";
  }
  return "";
}

}  // namespace

void runBlacklistList(const Invocation& inv) {
  const std::string file = blacklistPath(inv.args[0]);
  // POST reads a missing file as an empty blacklist, but a person who lists one has mistyped
  // its name far more often than not.
  if (!isThere(file)) noBlacklistFile(file);
  BlacklistUtls blacklist(file.c_str());
  std::list<TARNComponent> components;
  const int result = blacklist.getBlacklist(components);
  if (result != 0) failReading(file, result);
  if (inv.json) {
    nlohmann::json entries = nlohmann::json::array();
    for (TARNComponent& c : components)
      entries.push_back({{"component", componentName(c)},
                         {"comment", BlacklistUtls::componentComment(c.comment)}});
    printJson({{"file", file}, {"entries", entries}});
    return;
  }
  Columns columns;
  if (!components.empty()) columns.addRow({gettext("COMPONENT"), gettext("COMMENT")});
  for (TARNComponent& c : components)
    columns.addRow({componentName(c), BlacklistUtls::componentComment(c.comment)});
  const std::string count =
      format(ngettext("%zu entry", "%zu entries", components.size()), components.size());
  printf("%s%s\n", columns.render().c_str(), count.c_str());
}

void runBlacklistAdd(const Invocation& inv) {
  const std::string file = blacklistPath(inv.args[0]);
  Target t = targetOf(Change::Add, file, inv.args[1]);
  if (inv.comment) {
    if (inv.comment->size() > BlacklistUtls::maxCommentLength)
      throw CommandError(
          tarn::CLI_USAGE_ERROR,
          format(gettext("the comment is longer than %zu bytes"), BlacklistUtls::maxCommentLength));
    t.component.comment = *inv.comment;
  }
  // A comment that would not read back (a line break in it) is refused before the question,
  // not after it has been answered; so is a file that cannot be made.
  BlacklistUtls::setComment(t.entry, t.component.comment);
  std::string line;
  const int formatted = BlacklistUtls::formatLine(t.entry, line);
  if (formatted != 0) failBlacklist(Change::Add, file, t.named, formatted);
  requireWritable(file);

  inv.requireServicePermission("blacklist add");
  std::string question;
  if (!t.coarser) {
    question = format(gettext("%s is blacklisted in %s: POST leaves it out at the next boot."),
                      t.named.c_str(), file.c_str());
  } else {
    question =
        format(gettext("%1$s has no blacklist entry of its own: %2$s is blacklisted in "
                       "%3$s, and POST leaves out %2$s with all it carries at the next boot."),
               t.named.c_str(), t.entryName.c_str(), file.c_str());
    const std::string finer = finerEntry(t);
    if (!finer.empty())
      question += "\n" + format(gettext("The finest entry that holds %s is %s."), t.named.c_str(),
                                finer.c_str());
  }
  if (!inv.confirm(question)) return;
  BlacklistUtls blacklist(file.c_str());
  const int result = blacklist.addBlacklist(t.entry);
  if (result != 0) failBlacklist(Change::Add, file, t.entryName, result);
  TARN_LOG(2, "tarnstat: %s blacklisted in %s", t.entryName.c_str(), file.c_str());
  inv.report(format(gettext("Blacklisted %s in %s"), t.entryName.c_str(), file.c_str()));
}

void runBlacklistRemove(const Invocation& inv) {
  const std::string file = blacklistPath(inv.args[0]);
  const Target t = targetOf(Change::Remove, file, inv.args[1]);

  inv.requireServicePermission("blacklist remove");
  if (!isThere(file)) noBlacklistFile(file);
  BlacklistUtls blacklist(file.c_str());
  std::list<xcp_parse_blacklist_t> entries;
  if (const int read = blacklist.getBlacklist(entries)) failReading(file, read);
  // The read went on past a lock held beyond the bound; the removal would only wait for it again.
  if (!tarn::RoleLock::lastBusy().path.empty())
    failBlacklist(Change::Remove, file, t.entryName, FILE_OPEN_FAILED);
  if (std::none_of(entries.begin(), entries.end(), [&](const xcp_parse_blacklist_t& e) {
        return BlacklistUtls::sameEntry(e, t.entry);
      }))
    throw CommandError(
        tarn::CLI_ITEM_DOES_NOT_EXIST,
        format(gettext("%s is not in the blacklist %s"), t.entryName.c_str(), file.c_str()));
  const std::string question =
      t.coarser ? format(gettext("%1$s has no blacklist entry of its own: %2$s is taken off the "
                                 "blacklist %3$s, and POST uses %2$s with all it carries again at "
                                 "the next boot."),
                         t.named.c_str(), t.entryName.c_str(), file.c_str())
                : format(gettext("%s is taken off the blacklist %s: POST uses it again at the next "
                                 "boot."),
                         t.named.c_str(), file.c_str());
  if (!inv.confirm(question)) return;
  xcp_parse_blacklist_t entry = t.entry;
  const int result = blacklist.removeBlacklist(entry);
  if (result != 0) failBlacklist(Change::Remove, file, t.entryName, result);
  TARN_LOG(2, "tarnstat: %s taken off the blacklist %s", t.entryName.c_str(), file.c_str());
  inv.report(format(gettext("Took %s off the blacklist %s"), t.entryName.c_str(), file.c_str()));
}

}  // namespace tarnstat
