#include "tarn/BlacklistUtls.h"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "framework/Log.h"
#include "framework/MessageIds.h"
#include "tarn/DurableFile.h"
#include "tarn/FileLock.h"
#include "tarn/MutexGuard.h"
#include "tarn/RoleLock.h"
#include "tarn/UniqueFd.h"

using namespace tarn;

namespace {

// ---- The lines written, by token type ----

constexpr int kAnyIndices = -1;

struct TokenRow {
  const char* keyword;  // the text a written line begins with
  int indices;          // indices of each component
};

constexpr TokenRow kTokens[XCP_BL_TOKEN_COUNT] = {
    {"exp\t  \t", 1},
    {"slot    \t", 2},
    {"port    \t", 3},
    {"portpair\t", 3},
    {"abus    \t", 1},
    {"dbus    \t", 1},
    {"rbus    \t", 1},
    {"cplane  \t", 1},
    {"membrd  \t", 2},
    {"memport \t", 3},
    {"pmbank  \t", 4},
    {"lmbank  \t", 5},
    {"iobus   \t", kAnyIndices},
    {"ioadapt \t", 5},
    {"link    \t", 4},
    {"exp_abus\t", 2},
    {"exp_dbus\t", 2},
    {"exp_rbus\t", 2},
    {"core\t\t", 4},
};

// ---- Entry to component ----

enum class Place { Unchanged, SlotSide, Expander, CsPosition };
// Where an index of the component comes from: left as it is, 255, an index of the entry, or
// half of the fourth (a link entry names the link, the component its module).
enum class From { Keep, Unset, I1, I2, I3, I4, HalfI3 };

struct EntryRow {
  Place place;
  TARNComponentType_t type;
  From index1, index2, index3;
};

constexpr EntryRow kEntryRows[XCP_BL_TOKEN_COUNT] = {
    /* exp      */ {Place::Expander, TYPE_EXB, From::Keep, From::Keep, From::Keep},
    /* slot     */ {Place::SlotSide, TYPE_NONE, From::Keep, From::Keep, From::Keep},
    /* port     */ {Place::SlotSide, TYPE_PROC, From::I2, From::Keep, From::Keep},
    /* portpair */ {Place::SlotSide, TYPE_PROCPAIR, From::I2, From::Keep, From::Keep},
    /* abus     */ {Place::CsPosition, TYPE_ABUS, From::Keep, From::Keep, From::Keep},
    /* dbus     */ {Place::CsPosition, TYPE_DBUS, From::Keep, From::Keep, From::Keep},
    /* rbus     */ {Place::CsPosition, TYPE_RBUS, From::Keep, From::Keep, From::Keep},
    /* cplane   */ {Place::CsPosition, TYPE_CSB, From::Keep, From::Keep, From::Keep},
    /* membrd   */ {Place::SlotSide, TYPE_DIMMS, From::Unset, From::Unset, From::Unset},
    /* memport  */ {Place::SlotSide, TYPE_DIMM_BANKS, From::I2, From::Unset, From::Unset},
    /* pmbank   */ {Place::SlotSide, TYPE_DIMM_BANK, From::I2, From::I3, From::Unset},
    /* lmbank   */ {Place::SlotSide, TYPE_DIMM_LOGICAL_BANK, From::I2, From::I3, From::I4},
    /* iobus    */ {Place::Unchanged, TYPE_NONE, From::Keep, From::Keep, From::Keep},
    // TYPE_C5V when the fourth index is non-zero.
    /* ioadapt  */ {Place::SlotSide, TYPE_C3V, From::I2, From::Keep, From::Keep},
    /* link     */ {Place::SlotSide, TYPE_PARS, From::HalfI3, From::Keep, From::Keep},
    /* exp_abus */ {Place::Expander, TYPE_ABUS, From::I1, From::Keep, From::Keep},
    /* exp_dbus */ {Place::Expander, TYPE_DBUS, From::I1, From::Keep, From::Keep},
    /* exp_rbus */ {Place::Expander, TYPE_RBUS, From::I1, From::Keep, From::Keep},
    /* core     */ {Place::SlotSide, TYPE_CORE, From::I2, From::I3, From::Keep},
};

// The component's indices are a byte wide: an entry's index past that (a hand-edited
// "port 4.0.256") names no component, and must not be read as another one (processor 0).
bool assign(uint8_t& index, From from, const int* i, int& value) {
  switch (from) {
    case From::Keep:
      return true;
    case From::Unset:
      index = 255;
      return true;
    case From::I1:
    case From::I2:
    case From::I3:
    case From::I4:
      value = i[static_cast<int>(from) - static_cast<int>(From::I1) + 1];
      break;
    case From::HalfI3:
      value = i[3] / 2;
      break;
  }
  if (value < 0 || value > UINT8_MAX) return false;
  index = static_cast<uint8_t>(value);
  return true;
}

// ---- Component to entry ----

// What the indices after the slot side are made of.
enum class Source { Index1, Index2, Index3, Zero, One, TwiceIndex1 };

struct SlotRow {
  TARNComponentType_t type;
  int token;
  int indices;
  Source rest[3];  // indices 2, 3 and 4, as far as the row has them
};

// Parts of a slot-0 or slot-1 board; anything else there is blacklisted as its whole slot.
// The C5V kind of adapter, and adapters 2 and up of the C3V kind, follow their own rule.
constexpr SlotRow kSlotRows[] = {
    {TYPE_PROC, XCP_BL_PORT, 3, {Source::Index1}},
    {TYPE_PROCPAIR, XCP_BL_PORTPAIR, 3, {Source::Index1}},
    {TYPE_CORE, XCP_BL_CORE, 4, {Source::Index1, Source::Index2}},
    {TYPE_DIMM_BANKS, XCP_BL_MEMPORT, 3, {Source::Index1}},
    {TYPE_DIMM_BANK, XCP_BL_PMBANK, 4, {Source::Index1, Source::Index2}},
    {TYPE_DIMM_LOGICAL_BANK, XCP_BL_LMBANK, 5, {Source::Index1, Source::Index2, Source::Index3}},
    {TYPE_DIMMS, XCP_BL_MEMBRD, 2, {}},
    {TYPE_C3V, XCP_BL_IOADAPT, 5, {Source::Index1, Source::Zero, Source::Zero}},
    {TYPE_C3VX, XCP_BL_IOADAPT, 5, {Source::Index1, Source::Zero, Source::Zero}},
    {TYPE_PARS, XCP_BL_LINK, 4, {Source::One, Source::TwiceIndex1}},
    {TYPE_PARD, XCP_BL_LINK, 4, {Source::One, Source::TwiceIndex1}},
};

struct BusRow {
  TARNComponentType_t type;
  int expanderToken;
  int csToken;
};

constexpr BusRow kBusRows[] = {
    {TYPE_ABUS, XCP_BL_EXP_ABUS, XCP_BL_ABUS},
    {TYPE_RBUS, XCP_BL_EXP_RBUS, XCP_BL_RBUS},
    {TYPE_DBUS, XCP_BL_EXP_DBUS, XCP_BL_DBUS},
};

const BusRow* findBus(TARNComponentType_t type) {
  for (const BusRow& row : kBusRows)
    if (row.type == type) return &row;
  return nullptr;
}

int value(Source source, const TARNComponent& comp) {
  switch (source) {
    case Source::Index1:
      return comp.index1;
    case Source::Index2:
      return comp.index2;
    case Source::Index3:
      return comp.index3;
    case Source::Zero:
      return 0;
    case Source::One:
      return 1;
    case Source::TwiceIndex1:
      return 2 * comp.index1;
  }
  return 0;
}

// Indices 2 to 4 of the C5V kind of adapter, and of adapters 2 and up of the C3V kind: an
// HPCI+ board has a third C3V adapter but only one C5V adapter, and POST records that third
// C3V adapter as C5V adapter 1.
int fiveVoltAdapter(TARNComponent& comp, bool quiet, int* index) {
  if (comp.index1 == 0) {
    index[2] = 0;
    index[3] = 1;
    index[4] = 0;
    return 0;
  }
  if (const int rc = comp.initTARNComponentType()) return rc;
  const bool plus = comp.boardType == TYPE_HPCI_PLUS;
  const bool exists =
      comp.index1 == 2 ? plus || comp.boardType == TYPE_NONE : comp.index1 == 1 && !plus;
  if (exists) {
    index[2] = 1;
    index[3] = 1;
    index[4] = 0;
    return 0;
  }
  if (quiet) return INVALID_TOKTYPE;
  TARNComponent board;
  board.location = comp.location;
  board.number = comp.number;
  board.type = comp.boardType;
  TARN_LOG_ID(4, BLACKLIST_POSITION_NOT_VALID, comp.slotID(), board.msgString());
  return BLACKLIST_POSITION_NOT_VALID;
}

int slotEntry(TARNComponent& comp, xcp_parse_blacklist_t& entry, bool quiet) {
  int* const index = entry.comps[0];
  if (comp.location == LOC_SB) index[1] = 0;
  const bool threeVolt = comp.type == TYPE_C3V || comp.type == TYPE_C3VX;
  if (comp.type == TYPE_C5V || (threeVolt && comp.index1 >= 2)) {
    if (const int rc = fiveVoltAdapter(comp, quiet, index)) return rc;
    entry.toktype = XCP_BL_IOADAPT;
    entry.nindices = 5;
  } else {
    entry.toktype = XCP_BL_SLOT;
    entry.nindices = 2;
    for (const SlotRow& row : kSlotRows) {
      if (row.type != comp.type) continue;
      entry.toktype = row.token;
      entry.nindices = row.indices;
      for (int k = 2; k < row.indices; ++k) index[k] = value(row.rest[k - 2], comp);
      break;
    }
  }
  index[0] = comp.number;
  return 0;
}

// ---- Coverage of a component by a listed one ----

enum class Match { Any, Index1, Index1And2, AllIndices, Bus };

struct MatchRow {
  TARNComponentType_t type;
  Match match;
};

// Types not listed are covered by any entry of their type at their position.
constexpr MatchRow kMatchRows[] = {
    {TYPE_PROC, Match::Index1},       {TYPE_PROCPAIR, Match::Index1},
    {TYPE_DIMM_BANKS, Match::Index1}, {TYPE_C3V, Match::Index1},
    {TYPE_C5V, Match::Index1},        {TYPE_C3VX, Match::Index1},
    {TYPE_PARS, Match::Index1},       {TYPE_PARD, Match::Index1},
    {TYPE_CORE, Match::Index1And2},   {TYPE_DIMM_BANK, Match::Index1And2},
    {TYPE_DIMM, Match::AllIndices},   {TYPE_DIMM_LOGICAL_BANK, Match::AllIndices},
    {TYPE_ABUS, Match::Bus},          {TYPE_RBUS, Match::Bus},
    {TYPE_DBUS, Match::Bus},
};

bool covers(const TARNComponent& listed, const TARNComponent& comp) {
  Match match = Match::Any;
  for (const MatchRow& row : kMatchRows)
    if (row.type == comp.type) match = row.match;
  switch (match) {
    case Match::Any:
      return true;
    case Match::Index1:
      return listed.index1 == comp.index1;
    case Match::Index1And2:
      return listed.index1 == comp.index1 && listed.index2 == comp.index2;
    case Match::AllIndices:
      return listed.index1 == comp.index1 && listed.index2 == comp.index2 &&
             listed.index3 == comp.index3;
    case Match::Bus:
      // A CS position's bus entry covers all of its buses.
      return listed.location == LOC_CS || listed.index1 == comp.index1;
  }
  return false;
}

bool isBoardType(TARNComponentType_t type) {
  return (type >= TYPE_CPU && type <= TYPE_V3CPU) || type == TYPE_EXB;
}

// A line names a link module or an adapter, not which variant of it was found: the entry
// reads back as the plain kind, and a module found with both links up (or the extended adapter)
// is still that entry's part.
TARNComponentType_t listedKind(TARNComponentType_t type) {
  switch (type) {
    case TYPE_PARD:
      return TYPE_PARS;
    case TYPE_C3VX:
      return TYPE_C3V;
    default:
      return type;
  }
}

// ---- Entries ----

// A component's comment is written after this mark, all of it in this many bytes with the
// terminating zero.
constexpr const char kCommentMark[] = "# ";
constexpr size_t kCommentMarkLength = sizeof kCommentMark - 1;
constexpr size_t kCommentTextSize = 511;

// Whether the parser gives back the entry from its written line: anything else (a newline
// in the comment, a comment line not starting with '#', a negative index) would make the file
// unreadable, or come back as something else.
bool readsBack(std::string line, const xcp_parse_blacklist_t& entry) {
  xcp_parse_blacklist_t parsed;
  parsed.line = &line[0];
  if (xcp_parse_blacklist_line(&parsed) != 0) return false;
  if (strcmp(parsed.comment, entry.comment) != 0) return false;
  return entry.ncomps == 0 ? parsed.ncomps == 0 : BlacklistUtls::sameEntry(parsed, entry);
}

// ---- The file ----

// The file a path names: a removal replaces that file, and must not replace a symbolic link
// that leads to it with a file of its own.
std::string fileBehind(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* const real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return path;
  std::string result(real);
  free(real);
  return result;
}

// What is done with each entry read (blank lines are left out): 0 to go on, or a result that
// ends the reading.
using EntryVisitor = std::function<int(const xcp_parse_blacklist_t&)>;

int parseLine(std::string& line, int number, const std::string& path, xcp_parse_blacklist_t& entry,
              const EntryVisitor& visit) {
  entry.line = &line[0];
  // A zero byte would hide the rest of the line from the parser.
  if (line.find('\0') != std::string::npos || xcp_parse_blacklist_line(&entry) != 0) {
    TARN_LOG_ID(4, FILE_PARSING_FAILED, path, number);
    return FILE_PARSING_FAILED;
  }
  entry.line = nullptr;
  if (entry.ncomps == 0 && entry.comment[0] == '\0') return 0;
  return visit(entry);
}

// Parses every line of an open file, in order: 0, FILE_PARSING_FAILED, or what visit ended
// the reading with.
int parseFile(int fd, const std::string& path, const EntryVisitor& visit) {
  xcp_parse_blacklist_t entry;
  std::string pending;
  std::string line;
  int number = 0;
  char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      TARN_LOG_ID(4, FILE_PARSING_FAILED, path, number + 1);
      return FILE_PARSING_FAILED;
    }
    if (got == 0) break;
    pending.append(buffer, static_cast<size_t>(got));
    size_t start = 0;
    for (size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
      line.assign(pending, start, end - start);
      if (const int rc = parseLine(line, ++number, path, entry, visit)) return rc;
    }
    pending.erase(0, start);
  }
  // A last line without its newline counts as well.
  if (!pending.empty()) return parseLine(pending, ++number, path, entry, visit);
  return 0;
}

// Appends the line to the file, whole or not at all, for a caller holding the file's lock. A
// FIFO or a device in its place is refused: a line written there would be gone, and could not be
// cut back.
int appendEntry(const std::string& path, const std::string& line) {
  UniqueFd fd;
  if (const int error = openPlainFile(path, O_RDWR | O_APPEND | O_CREAT, 0644, fd)) {
    TARN_LOG_ID(4, FILE_OPEN_FAILED, path, error);
    return FILE_OPEN_FAILED;
  }
  // Appended to a file that is no blacklist, the line would be lost in it, and the file is
  // not this library's to change: it is left as it is.
  if (const int rc = parseFile(fd.get(), path, [](const xcp_parse_blacklist_t&) { return 0; }))
    return rc;
  int error = tarn::appendLine(fd.get(), path, line);
  if (error == 0) error = fd.close();
  if (error != 0) {
    TARN_LOG_ID(4, WRITE_FAILED, path, error);
    return WRITE_FAILED;
  }
  return 0;
}

// Replaces the file by one holding contents, with the old one's owner, group and permission
// bits, for a caller holding the file's lock. The old file stays as it was until the rename.
int replaceBlacklist(const std::string& path, const std::string& contents) {
  const Replacement done = replaceFile(path, contents);
  // The new file is the writer's then, so a daemon owning the blacklist may no longer append.
  if (done.replaced && done.ownershipError != 0)
    TARN_LOG(3, "the rewritten blacklist could not keep its owner: %s",
             strerror(done.ownershipError));
  if (!done.madeTemporary) {
    TARN_LOG_ID(4, FILE_OPEN_FAILED, path + ".new", done.error);
    return FILE_OPEN_FAILED;
  }
  if (done.error != 0) {
    TARN_LOG_ID(4, WRITE_FAILED, done.replaced ? directoryOf(path) : path, done.error);
    return WRITE_FAILED;
  }
  return 0;
}

// Opens the file to read it, or sets errno: a FIFO or a device in its place would hold the
// reader (and, in a removal, every writer waiting on the lock) for good, so only a plain file
// is taken.
UniqueFd openToRead(const std::string& path) {
  UniqueFd fd;
  if (const int error = openPlainFile(path, O_RDONLY, 0, fd)) errno = error;
  return fd;
}

// Whether the caller may write the plain file at path, as an append opens it: 0, or the error
// number. The opening itself changes nothing.
int mayWrite(const std::string& path) {
  const UniqueFd fd(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
  return fd ? 0 : errno;
}

// The file's lock lives in the system's lock directory, not beside the file: a path given only
// to be read gets no file of its own, and taking it needs no right on the file's directory.
constexpr char kLockArea[] = "blacklist";

// Takes the file's lock, keyed by its directory's identity and its name, so that every path to
// one file takes one lock. 0, or the error number of RoleLock::lock (EWOULDBLOCK: held past the
// bound; EACCES: a user outside the role) or of the directory that cannot be found, logged at
// the level given.
int lockFile(RoleLock& lock, const std::string& file, FileLock::Mode mode, int level) {
  const std::string directory = directoryOf(file);
  struct stat st {};
  if (::stat(directory.c_str(), &st) != 0) {
    const int error = errno;
    TARN_LOG_ID(level, FILE_OPEN_FAILED, directory, error);
    return error;
  }
  const size_t slash = file.rfind('/');
  const std::string key = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + "/" +
                          (slash == std::string::npos ? file : file.substr(slash + 1));
  const int error = lock.lock(kLockArea, key, mode);
  if (error != 0) TARN_LOG_ID(level, FILE_OPEN_FAILED, RoleLock::path(kLockArea, key), error);
  return error;
}

}  // namespace

BlacklistUtls::BlacklistUtls(const char* path) : fileName(path ? path : "") {
  const int rc = pthread_mutex_init(&mutex, nullptr);
  if (rc != 0) TARN_LOG_ID(4, PTHREAD_MUTEX_INIT_FAILED, rc);
}

BlacklistUtls::~BlacklistUtls() {
  const int rc = pthread_mutex_destroy(&mutex);
  if (rc != 0) TARN_LOG_ID(4, PTHREAD_MUTEX_DESTROY_FAILED, rc);
}

int BlacklistUtls::xcToComp(const xcp_parse_blacklist_t& entry, TARNComponent& comp) {
  if (entry.ncomps != 1) {
    TARN_LOG_ID(4, INVALID_BLACKLIST_ARGS, entry.ncomps, 1);
    return INVALID_BLACKLIST_ARGS;
  }
  const int* const i = entry.comps[0];
  comp.number = i[0];
  comp.comment.assign(entry.comment, strnlen(entry.comment, sizeof entry.comment));
  if (entry.toktype < 0 || entry.toktype >= XCP_BL_TOKEN_COUNT) {
    TARN_LOG_ID(4, INVALID_TOKTYPE, entry.toktype);
    return INVALID_TOKTYPE;
  }
  const int expected = kTokens[entry.toktype].indices;
  if (expected != kAnyIndices && entry.nindices != expected) {
    TARN_LOG_ID(4, INVALID_BLACKLIST_ARGS, entry.nindices, expected);
    return INVALID_BLACKLIST_ARGS;
  }
  const EntryRow& row = kEntryRows[entry.toktype];
  switch (row.place) {
    case Place::Unchanged:
      return 0;
    case Place::SlotSide:
      comp.location = i[1] == 1 ? LOC_IO : LOC_SB;
      break;
    case Place::Expander:
      comp.location = LOC_EX;
      break;
    case Place::CsPosition:
      comp.location = LOC_CS;
      break;
  }
  comp.type = row.type;
  int value = 0;
  if (!assign(comp.index1, row.index1, i, value) || !assign(comp.index2, row.index2, i, value) ||
      !assign(comp.index3, row.index3, i, value)) {
    TARN_LOG_ID(4, INVALID_BLACKLIST_ARGS, value, UINT8_MAX);
    return INVALID_BLACKLIST_ARGS;
  }
  if (entry.toktype == XCP_BL_IOADAPT) {
    if (i[3] != 0) comp.type = TYPE_C5V;
    if (const int rc = comp.initTARNComponentType()) return rc;
    if (comp.boardType == TYPE_HPCI_PLUS && comp.type == TYPE_C5V && comp.index1 == 1) {
      comp.type = TYPE_C3V;
      comp.index1 = 2;
    }
  }
  return 0;
}

int BlacklistUtls::compToXc(TARNComponent& comp, xcp_parse_blacklist_t& entry, bool quiet) {
  entry.ncomps = 1;
  int* const index = entry.comps[0];
  index[1] = 1;
  switch (comp.location) {
    case LOC_SB:
    case LOC_IO:
      return slotEntry(comp, entry, quiet);
    case LOC_EX: {
      index[0] = comp.number;
      entry.nindices = 1;
      entry.toktype = XCP_BL_EXP;
      if (comp.type == TYPE_CDCDIMM) {
        TARN_LOG_ID(4, INVALID_TOKTYPE, comp.location);
        return INVALID_TOKTYPE;
      }
      if (const BusRow* bus = findBus(comp.type)) {
        entry.toktype = bus->expanderToken;
        entry.nindices = 2;
        index[1] = comp.index1;
      }
      return 0;
    }
    case LOC_CS: {
      index[0] = comp.number;
      entry.nindices = 1;
      entry.toktype = XCP_BL_CPLANE;
      if (const BusRow* bus = findBus(comp.type)) entry.toktype = bus->csToken;
      return 0;
    }
    default:
      if (comp.validate() != 0) {
        TARN_LOG_ID(4, INVALID_TOKTYPE, comp.location);
        return INVALID_COMP_ID;
      }
      if (!quiet) TARN_LOG_ID(4, INVALID_TOKTYPE, comp.location);
      return INVALID_TOKTYPE;
  }
}

int BlacklistUtls::formatLine(const xcp_parse_blacklist_t& entry, std::string& line) {
  line.clear();
  if (entry.ncomps > 0) {
    if (entry.toktype < 0 || entry.toktype >= XCP_BL_TOKEN_COUNT) {
      TARN_LOG_ID(4, INVALID_TOKTYPE, entry.toktype);
      return INVALID_TOKTYPE;
    }
    if (entry.ncomps > XCP_BL_MAX_COMPONENTS || entry.nindices < 1 ||
        entry.nindices > XCP_BL_MAX_INDICES) {
      TARN_LOG_ID(4, INVALID_BLACKLIST_ARGS, entry.ncomps, entry.nindices);
      return INVALID_BLACKLIST_ARGS;
    }
    line = kTokens[entry.toktype].keyword;
    for (int c = 0; c < entry.ncomps; ++c) {
      if (c > 0) line += ' ';
      for (int i = 0; i < entry.nindices; ++i) {
        if (i > 0) line += '.';
        line += std::to_string(entry.comps[c][i]);
      }
    }
    line += "\t\t";
  }
  if (memchr(entry.comment, '\0', sizeof entry.comment) == nullptr) {
    TARN_LOG_ID(4, INVALID_BLACKLIST_ARGS, "comment without its end");
    line.clear();
    return INVALID_BLACKLIST_ARGS;
  }
  line += entry.comment;
  if (!readsBack(line, entry)) {
    TARN_LOG_ID(4, INVALID_BLACKLIST_ARGS, line);
    line.clear();
    return INVALID_BLACKLIST_ARGS;
  }
  return 0;
}

const size_t BlacklistUtls::maxCommentLength = kCommentTextSize - 1 - kCommentMarkLength;

void BlacklistUtls::setComment(xcp_parse_blacklist_t& entry, const std::string& comment) {
  entry.comment[0] = '\0';
  if (!comment.empty())
    snprintf(entry.comment, kCommentTextSize, "%s%s", kCommentMark, comment.c_str());
}

std::string BlacklistUtls::componentComment(const std::string& commentText) {
  if (commentText.compare(0, kCommentMarkLength, kCommentMark) != 0) return commentText;
  return commentText.substr(kCommentMarkLength);
}

bool BlacklistUtls::sameEntry(const xcp_parse_blacklist_t& a, const xcp_parse_blacklist_t& b) {
  if (a.toktype != b.toktype || a.ncomps != b.ncomps || a.nindices != b.nindices) return false;
  for (int c = 0; c < a.ncomps && c < XCP_BL_MAX_COMPONENTS; ++c)
    for (int i = 0; i < a.nindices && i < XCP_BL_MAX_INDICES; ++i)
      if (a.comps[c][i] != b.comps[c][i]) return false;
  return true;
}

int BlacklistUtls::getBlacklist(std::list<xcp_parse_blacklist_t>& entries) {
  // Only to see no half-written append. A reader that may not take the lock, or finds it held
  // past the bound, reads all the same: a removal replaces the file whole, an append is one
  // write, so no entry can be seen half made.
  RoleLock lock;
  const std::string path = fileBehind(fileName);
  lockFile(lock, path, FileLock::Mode::Shared, 1);
  UniqueFd fd = openToRead(path);
  if (!fd && (errno == EINVAL || errno == EISDIR)) {
    // Something is there, but no blacklist that can be read: not an empty one.
    TARN_LOG_ID(4, FILE_OPEN_FAILED, fileName, EINVAL);
    return FILE_PARSING_FAILED;
  }
  if (!fd) {
    const int error = errno;
    TARN_LOG_ID(1, FILE_OPEN_FAILED, fileName, error);
    return 0;
  }
  return parseFile(fd.get(), fileName, [&entries](const xcp_parse_blacklist_t& entry) {
    entries.push_back(entry);
    return 0;
  });
}

int BlacklistUtls::getBlacklist(std::list<TARNComponent>& comps) {
  std::list<xcp_parse_blacklist_t> entries;
  {
    MutexGuard guard(mutex);
    if (guard.error() != 0) return guard.error();
    if (const int rc = getBlacklist(entries)) return rc;
    if (const int rc = guard.unlock()) return rc;
  }
  for (const xcp_parse_blacklist_t& entry : entries) {
    if (entry.ncomps == 0) continue;
    TARNComponent comp;
    if (const int rc = xcToComp(entry, comp)) return rc;
    comps.push_back(comp);
  }
  return 0;
}

int BlacklistUtls::addBlacklist(xcp_parse_blacklist_t& entry) {
  std::string line;
  if (const int rc = formatLine(entry, line)) return rc;
  TARN_LOG(0, "Add to blacklist >%s<", line.c_str());
  const std::string path = fileBehind(fileName);
  RoleLock lock;
  if (lockFile(lock, path, FileLock::Mode::Exclusive, 4) != 0) return FILE_OPEN_FAILED;
  return appendEntry(path, line);
}

int BlacklistUtls::addBlacklist(TARNComponent& comp) {
  xcp_parse_blacklist_t entry{};
  if (const int rc = compToXc(comp, entry, false)) return rc;
  setComment(entry, comp.comment);
  MutexGuard guard(mutex);
  if (guard.error() != 0) return guard.error();
  if (const int rc = addBlacklist(entry)) return rc;
  return guard.unlock();
}

int BlacklistUtls::removeBlacklist(xcp_parse_blacklist_t& entry) {
  const std::string path = fileBehind(fileName);
  RoleLock lock;
  if (lockFile(lock, path, FileLock::Mode::Exclusive, 4) != 0) return FILE_OPEN_FAILED;

  // The kept entries are written out as they are read, so nothing is held but the new text.
  std::string contents;
  std::string line;
  int formatFailed = 0;
  const EntryVisitor keep = [&](const xcp_parse_blacklist_t& read) {
    if (BlacklistUtls::sameEntry(read, entry)) return 0;
    if ((formatFailed = formatLine(read, line)) != 0) return formatFailed;
    contents += line;
    contents += '\n';
    return 0;
  };
  int rc = 0;
  UniqueFd fd = openToRead(path);
  if (fd) {
    rc = parseFile(fd.get(), fileName, keep);
  } else if (const int error = errno; error == ENOENT) {
    TARN_LOG_ID(1, FILE_OPEN_FAILED, fileName, error);
  } else {
    // Unlike a missing file, a file that cannot be read is no empty blacklist to rewrite.
    TARN_LOG_ID(4, FILE_OPEN_FAILED, fileName, error);
    rc = FILE_OPEN_FAILED;
  }
  const bool there = fd.valid();
  fd.reset();
  if (formatFailed != 0) {
    // Not written back, the entry would be lost: the file stays as it is.
    TARN_LOG_ID(4, ADDBLACKLIST_FAILED, formatFailed);
    return WRITE_FAILED;
  }
  if (rc != 0) {
    TARN_LOG_ID(4, GETBLACKLIST_FAILED, rc);
    return GETBLACKLIST_FAILED;
  }
  // The replacement needs only the directory's permission; a file the caller may not write is
  // refused, as an append to it is.
  if (const int error = there ? mayWrite(path) : 0) {
    TARN_LOG_ID(4, FILE_OPEN_FAILED, fileName, error);
    return FILE_OPEN_FAILED;
  }
  return replaceBlacklist(path, contents);
}

int BlacklistUtls::removeBlacklist(TARNComponent& comp) {
  xcp_parse_blacklist_t entry{};
  if (const int rc = compToXc(comp, entry, false)) return rc;
  MutexGuard guard(mutex);
  if (guard.error() != 0) return guard.error();
  if (const int rc = removeBlacklist(entry)) return rc;
  return guard.unlock();
}

int BlacklistUtls::isInList(std::list<TARNComponent>& comps, TARNComponent& comp) {
  xcp_parse_blacklist_t scratch{};
  const int rc = compToXc(comp, scratch, true);
  if (rc == INVALID_TOKTYPE) return 0;
  if (rc != 0) return rc;
  for (const TARNComponent& listed : comps) {
    if (listed.location != comp.location || listed.number != comp.number) continue;
    if (listed.type == TYPE_NONE && isBoardType(comp.type)) return 1;
    if (listedKind(listed.type) != listedKind(comp.type)) continue;
    if (covers(listed, comp)) return 1;
  }
  return 0;
}
