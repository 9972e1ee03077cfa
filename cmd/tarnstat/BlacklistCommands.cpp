// blacklist FILE list|add|remove: the POST blacklist file through BlacklistUtls.

#include <libintl.h>
#include <stdio.h>

#include <algorithm>
#include <list>
#include <string>

#include "Columns.h"
#include "CommandError.h"
#include "Commands.h"
#include "JsonOutput.h"
#include "Message.h"
#include "framework/Log.h"
#include "framework/MessageIds.h"
#include "tarn/BlacklistUtls.h"
#include "tarn/TARNComponent.h"

namespace tarnstat {

namespace {

TARNComponent componentArgument(const std::string& text) {
  TARNComponent component;
  if (component.initComponent(text.c_str()) != 0)
    throw CommandError(tarn::CLI_USAGE_ERROR,
                       format(gettext("\"%s\" is not a component name"), text.c_str()));
  return component;
}

enum class Change { Add, Remove };

// What add and remove tell from a result of the library.
[[noreturn]] void failBlacklist(Change change, const std::string& file, TARNComponent& component,
                                int result) {
  const std::string name = component.slotID();
  if (result == INVALID_TOKTYPE || result == BLACKLIST_POSITION_NOT_VALID ||
      result == INVALID_COMP_ID)
    throw CommandError(tarn::CLI_USAGE_ERROR,
                       format(gettext("%s cannot be blacklisted"), name.c_str()));
  if (result == INVALID_BLACKLIST_ARGS)
    throw CommandError(tarn::CLI_USAGE_ERROR,
                       gettext("the comment cannot be kept in a blacklist line"));
  const Said failure = change == Change::Add
                           ? say("adding %s in %s failed", name.c_str(), file.c_str())
                           : say("removing %s in %s failed", name.c_str(), file.c_str());
  TARN_LOG(4, "tarnstat: %s: %d", failure.logged.c_str(), result);
  throw CommandError(tarn::CLI_UNEXPECTED_ERROR, failure.shown);
}

[[noreturn]] void failReading(const std::string& file, int result) {
  const Said failure = say("reading the blacklist %s failed", file.c_str());
  TARN_LOG(4, "tarnstat: %s: %d", failure.logged.c_str(), result);
  throw CommandError(tarn::CLI_UNEXPECTED_ERROR, failure.shown);
}

}  // namespace

void runBlacklistList(const Invocation& inv) {
  const std::string& file = inv.args[0];
  BlacklistUtls blacklist(file.c_str());
  std::list<TARNComponent> components;
  const int result = blacklist.getBlacklist(components);
  if (result != 0) failReading(file, result);
  if (inv.json) {
    nlohmann::json entries = nlohmann::json::array();
    for (TARNComponent& c : components)
      entries.push_back(
          {{"component", c.slotID()}, {"comment", BlacklistUtls::componentComment(c.comment)}});
    printJson({{"file", file}, {"entries", entries}});
    return;
  }
  Columns columns;
  if (!components.empty()) columns.addRow({gettext("COMPONENT"), gettext("COMMENT")});
  for (TARNComponent& c : components)
    columns.addRow({c.slotID(), BlacklistUtls::componentComment(c.comment)});
  const std::string count =
      format(ngettext("%zu entry", "%zu entries", components.size()), components.size());
  printf("%s%s\n", columns.render().c_str(), count.c_str());
}

void runBlacklistAdd(const Invocation& inv) {
  const std::string& file = inv.args[0];
  TARNComponent component = componentArgument(inv.args[1]);
  if (inv.comment) {
    if (inv.comment->size() > BlacklistUtls::maxCommentLength)
      throw CommandError(
          tarn::CLI_USAGE_ERROR,
          format(gettext("the comment is longer than %zu bytes"), BlacklistUtls::maxCommentLength));
    component.comment = *inv.comment;
  }
  xcp_parse_blacklist_t entry{};
  const int converted = BlacklistUtls::compToXc(component, entry, true);
  if (converted != 0) failBlacklist(Change::Add, file, component, converted);
  // A comment that would not read back (a line break in it) is refused before the question,
  // not after it has been answered.
  BlacklistUtls::setComment(entry, component.comment);
  std::string line;
  const int formatted = BlacklistUtls::formatLine(entry, line);
  if (formatted != 0) failBlacklist(Change::Add, file, component, formatted);

  inv.requireServicePermission("blacklist add");
  const std::string name = component.slotID();
  if (!inv.confirm(format(gettext("%s is blacklisted in %s: POST leaves it out at the next boot."),
                          name.c_str(), file.c_str())))
    return;
  BlacklistUtls blacklist(file.c_str());
  const int result = blacklist.addBlacklist(component);
  if (result != 0) failBlacklist(Change::Add, file, component, result);
  TARN_LOG(2, "tarnstat: %s blacklisted in %s", name.c_str(), file.c_str());
  inv.report(format(gettext("Blacklisted %s in %s"), name.c_str(), file.c_str()));
}

void runBlacklistRemove(const Invocation& inv) {
  const std::string& file = inv.args[0];
  TARNComponent component = componentArgument(inv.args[1]);
  xcp_parse_blacklist_t wanted{};
  const int converted = BlacklistUtls::compToXc(component, wanted, true);
  if (converted != 0) failBlacklist(Change::Remove, file, component, converted);

  inv.requireServicePermission("blacklist remove");
  const std::string name = component.slotID();
  BlacklistUtls blacklist(file.c_str());
  std::list<xcp_parse_blacklist_t> entries;
  if (const int read = blacklist.getBlacklist(entries)) failReading(file, read);
  if (std::none_of(entries.begin(), entries.end(), [&](const xcp_parse_blacklist_t& e) {
        return BlacklistUtls::sameEntry(e, wanted);
      }))
    throw CommandError(
        tarn::CLI_ITEM_DOES_NOT_EXIST,
        format(gettext("%s is not in the blacklist %s"), name.c_str(), file.c_str()));
  if (!inv.confirm(format(gettext("%s is taken off the blacklist %s: POST uses it again at the "
                                  "next boot."),
                          name.c_str(), file.c_str())))
    return;
  const int result = blacklist.removeBlacklist(component);
  if (result != 0) failBlacklist(Change::Remove, file, component, result);
  TARN_LOG(2, "tarnstat: %s taken off the blacklist %s", name.c_str(), file.c_str());
  inv.report(format(gettext("Took %s off the blacklist %s"), name.c_str(), file.c_str()));
}

}  // namespace tarnstat
