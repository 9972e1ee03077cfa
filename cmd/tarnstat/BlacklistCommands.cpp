// blacklist FILE list|add|remove: the POST blacklist file through BlacklistUtls.

#include <libintl.h>

#include <algorithm>
#include <list>
#include <string>

#include "Columns.h"
#include "CommandError.h"
#include "Commands.h"
#include "JsonOutput.h"
#include "framework/Log.h"
#include "framework/MessageIds.h"
#include "tarn/BlacklistUtls.h"
#include "tarn/TARNComponent.h"

namespace tarnstat {

namespace {

// A comment is written as "# " and the text, in 511 bytes with the terminator.
constexpr size_t kCommentLimit = 510 - 2;
constexpr const char kCommentMark[] = "# ";

TARNComponent componentArgument(const std::string& text) {
  TARNComponent component;
  if (component.initComponent(text.c_str()) != 0)
    throw CommandError(kUsage, "\"" + text + "\"" + gettext(" is not a component name"));
  return component;
}

// What add and remove tell from a result of the library.
[[noreturn]] void failBlacklist(const char* operation, const std::string& file,
                                TARNComponent& component, int result) {
  const std::string name = component.slotID();
  if (result == INVALID_TOKTYPE || result == BLACKLIST_POSITION_NOT_VALID ||
      result == INVALID_COMP_ID)
    throw CommandError(kUsage, name + gettext(" cannot be blacklisted"));
  if (result == INVALID_BLACKLIST_ARGS)
    throw CommandError(kUsage, gettext("the comment cannot be kept in a blacklist line"));
  TARN_LOG(4, "tarnstat: %s %s in %s failed: %d", operation, name.c_str(), file.c_str(), result);
  throw CommandError(kUnexpected, std::string(gettext(operation)) + " " + name + gettext(" in ") +
                                      file + gettext(" failed"));
}

bool sameEntry(const xcp_parse_blacklist_t& a, const xcp_parse_blacklist_t& b) {
  if (a.toktype != b.toktype || a.ncomps != b.ncomps || a.nindices != b.nindices) return false;
  for (int c = 0; c < a.ncomps; ++c)
    for (int i = 0; i < a.nindices; ++i)
      if (a.comps[c][i] != b.comps[c][i]) return false;
  return true;
}

std::string shownComment(const std::string& comment) {
  const size_t mark = sizeof kCommentMark - 1;
  return comment.compare(0, mark, kCommentMark) == 0 ? comment.substr(mark) : comment;
}

}  // namespace

void runBlacklistList(const Invocation& inv) {
  const std::string& file = inv.args[0];
  BlacklistUtls blacklist(file.c_str());
  std::list<TARNComponent> components;
  const int result = blacklist.getBlacklist(components);
  if (result != 0) {
    TARN_LOG(4, "tarnstat: reading the blacklist %s failed: %d", file.c_str(), result);
    throw CommandError(kUnexpected, gettext("reading the blacklist ") + file + gettext(" failed"));
  }
  if (inv.json) {
    nlohmann::json entries = nlohmann::json::array();
    for (TARNComponent& c : components)
      entries.push_back({{"component", c.slotID()}, {"comment", shownComment(c.comment)}});
    printJson({{"file", file}, {"entries", entries}});
    return;
  }
  Columns columns;
  if (!components.empty()) columns.addRow({gettext("COMPONENT"), gettext("COMMENT")});
  for (TARNComponent& c : components) columns.addRow({c.slotID(), shownComment(c.comment)});
  char count[64];
  snprintf(count, sizeof count, ngettext("%zu entry", "%zu entries", components.size()),
           components.size());
  printf("%s%s\n", columns.render().c_str(), count);
}

void runBlacklistAdd(const Invocation& inv) {
  const std::string& file = inv.args[0];
  TARNComponent component = componentArgument(inv.args[1]);
  if (inv.comment) {
    if (inv.comment->size() > kCommentLimit)
      throw CommandError(kUsage, gettext("the comment is longer than ") +
                                     std::to_string(kCommentLimit) + gettext(" bytes"));
    component.comment = *inv.comment;
  }
  xcp_parse_blacklist_t entry{};
  const int converted = BlacklistUtls::compToXc(component, entry, true);
  if (converted != 0) failBlacklist("adding", file, component, converted);

  inv.requireServicePermission("blacklist add");
  const std::string name = component.slotID();
  if (!inv.confirm(name + gettext(" is blacklisted in ") + file +
                   gettext(": POST leaves it out at the next boot.")))
    return;
  BlacklistUtls blacklist(file.c_str());
  const int result = blacklist.addBlacklist(component);
  if (result != 0) failBlacklist("adding", file, component, result);
  TARN_LOG(2, "tarnstat: %s blacklisted in %s", name.c_str(), file.c_str());
  inv.report(gettext("Blacklisted ") + name + gettext(" in ") + file);
}

void runBlacklistRemove(const Invocation& inv) {
  const std::string& file = inv.args[0];
  TARNComponent component = componentArgument(inv.args[1]);
  xcp_parse_blacklist_t wanted{};
  const int converted = BlacklistUtls::compToXc(component, wanted, true);
  if (converted != 0) failBlacklist("removing", file, component, converted);

  inv.requireServicePermission("blacklist remove");
  const std::string name = component.slotID();
  BlacklistUtls blacklist(file.c_str());
  std::list<xcp_parse_blacklist_t> entries;
  if (blacklist.getBlacklist(entries) != 0) {
    TARN_LOG(4, "tarnstat: reading the blacklist %s failed", file.c_str());
    throw CommandError(kUnexpected, gettext("reading the blacklist ") + file + gettext(" failed"));
  }
  if (std::none_of(entries.begin(), entries.end(),
                   [&](const xcp_parse_blacklist_t& e) { return sameEntry(e, wanted); }))
    throw CommandError(kNotFound, name + gettext(" is not in the blacklist ") + file);
  if (!inv.confirm(name + gettext(" is taken off the blacklist ") + file +
                   gettext(": POST uses it again at the next boot.")))
    return;
  const int result = blacklist.removeBlacklist(component);
  if (result != 0) failBlacklist("removing", file, component, result);
  TARN_LOG(2, "tarnstat: %s taken off the blacklist %s", name.c_str(), file.c_str());
  inv.report(gettext("Took ") + name + gettext(" off the blacklist ") + file);
}

}  // namespace tarnstat
