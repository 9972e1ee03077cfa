#pragma once
// BlacklistUtls: one POST blacklist file, the components POST leaves out at the next boot.
// Entries are read, appended and removed either as parsed lines of the POST support library
// or as TARNComponent identities.
//
// Every change of the file (append, or removal by rewriting it) holds an exclusive lock of the
// file, so processes and threads that change one file never lose each other's changes; reads
// hold it shared. The lock is one of the system's lock directory, keyed by the file (RoleLock):
// only the platform service role's users take it, and nothing is made beside the file for it.
// A reader that may not take it, or finds it held past the bound, reads without it. A removal
// writes the new file beside the old one and renames it into place, so the file is always old
// or new, whole.

#include <pthread.h>

#include <cstddef>
#include <list>
#include <string>

#include "post/xcpBlacklist.h"
#include "tarn/TARNComponent.h"

class BlacklistUtls {
 public:
  explicit BlacklistUtls(const char* path);
  ~BlacklistUtls();
  BlacklistUtls(const BlacklistUtls&) = delete;
  BlacklistUtls& operator=(const BlacklistUtls&) = delete;

  std::string fileName;
  // Serialises the component forms of this object.
  pthread_mutex_t mutex;

  // The component an entry with one component names: 0, INVALID_BLACKLIST_ARGS,
  // INVALID_TOKTYPE, or a code of initTARNComponentType (ioadapt entries ask the hardware).
  static int xcToComp(const xcp_parse_blacklist_t& entry, TARNComponent& comp);
  // The entry that blacklists a component (its comment untouched): 0, INVALID_TOKTYPE,
  // BLACKLIST_POSITION_NOT_VALID, INVALID_COMP_ID or a code of initTARNComponentType. quiet
  // keeps the components that cannot be blacklisted out of the log.
  static int compToXc(TARNComponent& comp, xcp_parse_blacklist_t& entry, bool quiet);
  // The line written for an entry, without its newline: 0, INVALID_TOKTYPE, or
  // INVALID_BLACKLIST_ARGS for an entry whose line would not read back as the same entry.
  static int formatLine(const xcp_parse_blacklist_t& entry, std::string& line);

  // ---- Comments and entries as the file keeps them ----

  // The longest comment of a component that its entry keeps whole.
  static const size_t maxCommentLength;
  // Sets the entry's comment text as addBlacklist(comp) writes a component's comment: empty
  // for an empty comment, else "# " and the comment, cut to maxCommentLength characters.
  static void setComment(xcp_parse_blacklist_t& entry, const std::string& comment);
  // The component's comment in the comment text of an entry read back (the comment of a
  // component from getBlacklist): the text after the "# " setComment puts before it; a text
  // written some other way (by hand) is the comment as it stands.
  static std::string componentComment(const std::string& commentText);
  // Whether two entries name the same components, as removeBlacklist matches them: token type,
  // component and index counts, and every index; the comment plays no part.
  static bool sameEntry(const xcp_parse_blacklist_t& a, const xcp_parse_blacklist_t& b);

  // Appends the file's entries (blank lines left out) to the list; a missing file is an empty
  // blacklist, anything but a plain file at the path none that can be read. 0 or
  // FILE_PARSING_FAILED.
  int getBlacklist(std::list<xcp_parse_blacklist_t>& entries);
  // Appends the components of the file's entries (comment lines left out) to the list: 0, a
  // mutex error number, or a code of getBlacklist or xcToComp.
  int getBlacklist(std::list<TARNComponent>& comps);
  // Appends the entry's line, whole or not at all, and flushes it to disk: 0,
  // INVALID_TOKTYPE, INVALID_BLACKLIST_ARGS, FILE_OPEN_FAILED (also when the lock cannot be
  // had), FILE_PARSING_FAILED for a file that does not read as a blacklist (left untouched), or
  // WRITE_FAILED.
  int addBlacklist(xcp_parse_blacklist_t& entry);
  // Appends the component's entry with "# " and its comment: 0, a code of compToXc or
  // addBlacklist, or a mutex error number.
  int addBlacklist(TARNComponent& comp);
  // Rewrites the file without every entry of the same token type and components (the comment
  // plays no part), keeping comment lines and the file's permission bits: 0,
  // GETBLACKLIST_FAILED, FILE_OPEN_FAILED (also when the lock cannot be had, or the caller may
  // not write the file) or WRITE_FAILED; on a failure the file is as it was.
  int removeBlacklist(xcp_parse_blacklist_t& entry);
  // Removes the component's entry: 0, a code of compToXc or removeBlacklist, or a mutex
  // error number.
  int removeBlacklist(TARNComponent& comp);
  // 1 when the listed components (as read by getBlacklist) cover comp, 0 when not or when comp
  // cannot be blacklisted at all, or another code of compToXc.
  int isInList(std::list<TARNComponent>& comps, TARNComponent& comp);
};
