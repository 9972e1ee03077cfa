#pragma once
// ComponentHealthStatus: one component of the server as the health status records name it (a
// board, processor, E-cache, DIMM, bus, expander, centerplane, ...), its location ID text, the
// place of its status when it has no SEEPROM of its own, and the process-wide status cache.

#include <atomic>
#include <cstdint>
#include <string>

#include "tarn/ChassisShape.h"
#include "tarn/TARNComponent.h"

class FRUContainerNode;

constexpr unsigned CHS_LOCATION_SIZE = 20;  // location ID buffer, terminator included
constexpr unsigned CHS_HISTORY_SIZE = 10;   // history entries kept per FRU
constexpr unsigned CHS_REASON_SIZE = 128;   // history message
constexpr unsigned CHS_MAX_NUMBER_DOMAINS = tarn::kChassisShape.domains;
constexpr unsigned CHS_UNKNOWN_DOMAIN = tarn::kChassisShape.domains;  // one past the last

// The kind of component; each value is the ASCII code of its letter.
enum ChsComponentType_t {
  CHS_BOARD = 'b',
  CHS_PROC = 'p',
  CHS_ECACHE = 'e',
  CHS_IO_BUS = 'i',
  CHS_DIMM = 'm',
  CHS_LOGICAL_DIMM = 'l',
  CHS_EXPANDER = 'x',
  CHS_EX_CDCDIMM = 'M',
  CHS_EX_ABUS = 'a',
  CHS_EX_DBUS = 'd',
  CHS_EX_RBUS = 'r',
  CHS_CSB = 'c',
  CHS_CP = 'h',
  CHS_CP_ABUS = 'A',
  CHS_CP_DBUS = 'D',
  CHS_CP_RBUS = 'R',
  CHS_SC = 's',
  CHS_SCPER = 'S',
  CHS_FAN_TRAY = 'f',
  CHS_PS = 'P',
};

// A status value; a proxy's status map keeps only its high four bits.
enum ChsStatus_t : unsigned char {
  CHS_STATUS_OK = 0x00,
  CHS_STATUS_FRU_ERROR = 0x08,
  CHS_STATUS_PARTIAL = 0x10,
  CHS_STATUS_SUSPECT = 0x20,
  CHS_STATUS_PARTIALLY_SUSPECT = 0x30,
  CHS_STATUS_MAINTENANCE = 0x40,
  CHS_STATUS_PARTIAL_FAILURE = 0x50,
  CHS_STATUS_OUT_OF_SERVICE = 0x80,
  CHS_STATUS_FAULTY = 0xC0,
  CHS_STATUS_RETIRED = 0xFF,
};

// Who made a status change.
enum ChsInitiator_t : unsigned char {
  CHS_INITIATOR_UNKNOWN = 0,
  CHS_INITIATOR_DEPOT = 101,
  CHS_INITIATOR_FIELD_ENGINEER = 102,
  CHS_INITIATOR_TECH_SUPPORT = 103,
  CHS_INITIATOR_CUSTOMER = 104,
  CHS_INITIATOR_TARN = 201,
  CHS_INITIATOR_MARLIN = 202,
  CHS_INITIATOR_POST = 203,
  CHS_INITIATOR_QBF = 204,
  CHS_INITIATOR_QBF_DIAG = 205,
  CHS_INITIATOR_KERNEL = 206,
  CHS_INITIATOR_DRIVER = 207,
  CHS_INITIATOR_QVT = 208,
  CHS_INITIATOR_AFR = 209,
  CHS_INITIATOR_COD = 210,
};

// The kind of event behind a status change: the high byte of a history entry's event code.
enum ChsMajorEventCode_t : unsigned char {
  CHS_EVENT_NONE = 0,
  CHS_EVENT_HW_DETECTED = 1,
  CHS_EVENT_SW_DETECTED = 2,
  CHS_EVENT_DIAG_DETECTED = 3,
  CHS_EVENT_THRESHOLD = 4,
  CHS_EVENT_ENABLE_CONFIG = 5,
  CHS_EVENT_DISABLE_CONFIG = 6,
  CHS_EVENT_FE_STATUS = 254,
  CHS_EVENT_SCRAP = 255,
};

// The caller's own code for a status change, kept in the low byte of the event code; its
// values mean nothing to this library.
enum ChsMessageType_t : unsigned char {};

enum ChsPostResult_t : unsigned char {
  CHS_POST_NONE = 0,
  CHS_POST_ONE_FRU = 1,
  CHS_POST_MULTIPLE_FRUS = 2,
  CHS_POST_NO_FRU = 3,
  CHS_POST_UNDIAGNOSABLE = 4,
};

// One history entry.
struct StatusEventData_t {
  long timestamp;
  ChsStatus_t newStatus;
  ChsStatus_t oldStatus;
  ChsInitiator_t initiator;
  unsigned char component;  // 0 for the FRU itself, else the proxy's sub-component index
  ChsMajorEventCode_t majorEventCode;
  unsigned char detail1;
  unsigned char detail2;
  ChsMessageType_t messageType;
  char message[CHS_REASON_SIZE];
};

class ComponentHealthStatus {
 public:
  // The numbers of a location. port is also an expander bus's number; bank also an E-cache's
  // and an I/O bus's number.
  struct LocationNumbers {
    unsigned board;
    unsigned slot;  // 0 for the system-board side (SB), 1 for the I/O side (IO)
    unsigned port;
    unsigned bank;
    unsigned dimm;
    unsigned logicalDimm;
  };

  // One status cache entry: a status and the UNIX time it was stored, kept in one word so that
  // a lookup never pairs the time of one store with the status of another.
  class CacheEntry {
   public:
    struct Value {
      ChsStatus_t status;
      int32_t time;
    };
    Value load() const;
    void store(ChsStatus_t status, int32_t time);
    // Clears the time of a value seen in the future, unless another store replaced it since.
    void clearTime(Value seen);

   private:
    static uint64_t pack(Value value);
    std::atomic<uint64_t> word_{0};
  };

  ComponentHealthStatus();
  // Throws std::out_of_range with the failing check's text.
  ComponentHealthStatus(unsigned board, unsigned slot, unsigned port, unsigned bank, unsigned dimm,
                        unsigned logicalDimm, ChsComponentType_t type);
  // locationId is left holding the lower-case form of its text; nothing past its terminator is
  // touched. Throws std::invalid_argument (a text that does not parse) or std::out_of_range
  // (numbers beyond the platform's limits).
  explicit ComponentHealthStatus(char* locationId);
  ComponentHealthStatus(const ComponentHealthStatus&) = default;
  ComponentHealthStatus& operator=(const ComponentHealthStatus&) = default;
  ~ComponentHealthStatus() = default;

  // Location IDs and their numbers. Results: 0, or 5 with the reason in errorMessage; -1 when
  // there is nowhere to put a reason.
  static int validateAndParseLocationId(char* locationId, unsigned& board, unsigned& slot,
                                        unsigned& port, unsigned& bank, unsigned& dimm,
                                        unsigned& logicalDimm, ChsComponentType_t& type,
                                        char** errorMessage);
  // Reads the decimal number at text; the caller looks at what follows *end.
  static int parseNumber(char* text, unsigned maximum, unsigned& value, char** end,
                         char** errorMessage);
  static void toLowerString(char* text);
  static void toUpperString(char* text);

  // Writes the canonical location ID from the numbers: 0, or 5 for an unknown type.
  int setComponentLocationId();
  // 0, or 5 (and an empty text) when the object has no location ID.
  int getComponentLocationId(char (&locationId)[CHS_LOCATION_SIZE]) const;
  int getComponentLocation(unsigned& board, unsigned& slot, unsigned& port, unsigned& bank,
                           unsigned& dimm, unsigned& logicalDimm, ChsComponentType_t& type) const;
  void getFaultClassString(std::string& faultClass) const;
  // The TARNComponent of the FRU that holds this component's status (for a proxy, its parent),
  // parsed from its location ID without asking the hardware: a TARNComponent result code.
  int toTARNComponent(TARNComponent& component) const;

  // Display texts; an empty text for a value without one.
  static const char* chsStatusString(ChsStatus_t status);
  static const char* chsInitiatorString(ChsInitiator_t initiator);
  static const char* chsMajorEventCodeString(ChsMajorEventCode_t code);
  static const char* chsPostResultString(ChsPostResult_t result);
  // The text of a FRU error number.
  static const char* chsFruErrorString(unsigned code);

  // Makes this object's debug messages go to standard output as well. Returns 0.
  int chsTest();
  // Logs at level 0, and prints when the test flag is set; cut at 511 characters.
  void chsDebugMsg(const char* format, ...) const __attribute__((format(printf, 2, 3)));

  // Status and history, kept in the SEEPROM of the FRU that holds the component (for a proxy,
  // its parent's). Results are FRU error numbers. A status change (history entry, then the
  // new status) is one critical section of that FRU across threads and processes.
  int setComponentStatus(ChsStatus_t newStatus, long timestamp, ChsInitiator_t initiator,
                         ChsMajorEventCode_t majorEventCode, unsigned char detail1,
                         unsigned char detail2, ChsMessageType_t messageType, const char* message);
  // As the raw readers; a logical DIMM answers Faulty when it or its physical DIMM is, and
  // otherwise the lower of its own and its physical DIMM's status.
  int getComponentStatus(ChsStatus_t& status);
  int getComponentStatus(ChsStatus_t& status, long& timestamp);
  // The status answered by the cache or read from the SEEPROM; a FRU without a status reads OK.
  int getRawComponentStatus(ChsStatus_t& status);
  int getRawComponentStatus(ChsStatus_t& status, long& timestamp);
  // History entries of the holding FRU (for a proxy, its parent's whole history): at most 10.
  int getComponentHistoryRecordCount(unsigned char& count);
  // One entry, instance 0 the oldest; 8 for an instance beyond 9. For a proxy, an entry of
  // another component of the parent reads as a cleared entry.
  int getComponentHistory(StatusEventData_t& entry, unsigned char instance);
  // The entries of this component, oldest first, packed from the start of the 10 entries.
  int getComponentHistory(StatusEventData_t* entries);
  // Removes the FRU's status segment and its history. 16 for a proxy, whose status is part of
  // its parent's records.
  int eraseStatusRecords();

  // Whether the component sits on a slot-0 board (DIMMs always do).
  bool isOnASysBoard() const;
  // Seconds a status read may have to wait for the component's SEEPROM after power-on.
  unsigned getFruReadTimeoutValue() const;
  // Calls back once per location ID of the platform, in a fixed order; a non-zero result of a
  // call that is examined stops the scan and is returned.
  static int scanForAllComponents(void* a, void* b, void* c, void* d,
                                  int (*callback)(char* locationId, void* a, void* b, void* c,
                                                  void* d));

  // Proxies: components whose status is a nibble in their parent's Status_Proxy1R map.
  static constexpr unsigned kProxy1MapSize = 31;
  bool isAProxy() const { return proxy_; }
  // Throws std::out_of_range for a code that names no component type.
  static bool componentRequiresProxyRecord(ChsComponentType_t type);
  bool proxyComponentIsPossible(tarn::TARNComponentType_t parentType) const;
  // Where this proxy's status lies: 0, 7 (not a proxy type) or 16 (no buffer).
  int getProxyStatusNibbleLocation(char* parentLocationId, unsigned char& recordVersion,
                                   unsigned& byteOffset, unsigned& nibble,
                                   unsigned char& subComponentIndex) const;
  // The location ID of this object's sub-component with the given index, in a buffer of the
  // calling thread that the thread's next call overwrites.
  char* subComponentString(unsigned char subComponentIndex) const;
  // The parent's location ID for a proxy, the own one otherwise.
  int getProxyParentLocationId(char (&locationId)[CHS_LOCATION_SIZE]) const;
  // The proxy's status in its parent's map: 16 when this is no proxy, 5 when the parent's board
  // cannot carry it. A write changes this proxy's nibble only, as one critical section of the
  // parent, and stops when the parent's map cannot be read for a reason other than its absence.
  int setComponentProxyStatus(ChsStatus_t status, long timestamp);
  int getComponentProxyStatus(ChsStatus_t& status, long& timestamp);
  // The status kept in one nibble of a status map, and the store of a status into one.
  static ChsStatus_t getProxyNibble(const unsigned char* statusMap, unsigned byteOffset,
                                    unsigned nibble);
  static void setProxyNibble(unsigned char* statusMap, unsigned byteOffset, unsigned nibble,
                             ChsStatus_t status);

  // The status cache. With update, stores status (false only for a type without an entry);
  // without, sets status from an entry stored in the last 10 seconds and says whether it did.
  bool cacheComponent(ChsStatus_t& status, bool update) const;
  // Stores every proxy of this proxy's parent from the parent's map just read.
  void updateCacheWithProxy1Record(const unsigned char* statusMap,
                                   tarn::TARNComponentType_t parentType) const;
  // Drops what the cache holds of this FRU and of the parts whose status it keeps, so that the
  // next reads go to the SEEPROM.
  void forgetCachedStatuses() const;

 private:
  CacheEntry* cacheEntry() const;
  // Opens node on the FRU that holds this component's status; a failure is logged as the
  // operation's, naming the holder by `name`.
  int openHolder(FRUContainerNode& node, const char* operation, const char* name) const;
  // The proxy's nibble on the parent the node holds open, read from the record (never from the
  // cache) and written as one critical section of the parent. Read forChange, a map that cannot
  // be read for a reason other than its absence is an error, as it is to the write.
  int readProxyNibble(FRUContainerNode& node, ChsStatus_t& status, long& timestamp, bool forChange);
  int writeProxyNibble(FRUContainerNode& node, ChsStatus_t status, long timestamp);
  int rawStatus(ChsStatus_t& status, long& timestamp, bool withTime);
  int cookedStatus(ChsStatus_t& status, long& timestamp, bool withTime);
  int readHistoryEntry(FRUContainerNode& node, unsigned char instance,
                       unsigned char subComponentIndex, StatusEventData_t& entry);
  // The holder's location ID and this component's index in its history (0 for no proxy).
  int holder(char (&locationId)[CHS_LOCATION_SIZE], unsigned char& subComponentIndex) const;
  // getProxyStatusNibbleLocation without its messages: false when the type is no proxy.
  bool findProxyPlace(char* parentLocationId, unsigned& byteOffset, unsigned& nibble,
                      unsigned char& subComponentIndex) const;
  // The proxies whose statuses share one status map: this proxy's and its siblings' (asParent
  // false), or this parent's sub-components (asParent true). Returns how many; 0 for none.
  static constexpr unsigned kMaxProxiesPerMap = 12;
  unsigned proxiesOfMap(bool asParent, ComponentHealthStatus (&proxies)[kMaxProxiesPerMap]) const;

  char locationId_[CHS_LOCATION_SIZE];
  LocationNumbers numbers_;
  ChsComponentType_t type_;
  bool proxy_;
  bool test_;

  // One entry per component the type can name, indexed by the location numbers.
  static constexpr const tarn::ChassisShape& kShape = tarn::kChassisShape;
  static CacheEntry expanderCache[kShape.boards];
  static CacheEntry cpCache[kShape.centerplanes];
  static CacheEntry abusCache[kShape.centerplaneBuses];
  static CacheEntry dbusCache[kShape.centerplaneBuses];
  static CacheEntry rbusCache[kShape.centerplaneBuses];
  static CacheEntry exabusCache[kShape.boards][kShape.busesPerExpander];
  static CacheEntry exdbusCache[kShape.boards][kShape.busesPerExpander];
  static CacheEntry exrbusCache[kShape.boards][kShape.busesPerExpander];
  static CacheEntry boardCache[kShape.slots][kShape.boards];
  static CacheEntry portCache[kShape.slots][kShape.boards][kShape.portsPerBoard];
  static CacheEntry iobusCache[kShape.boards][kShape.portsPerBoard][kShape.banksPerPort];
  static CacheEntry ecacheCache[kShape.slots][kShape.boards][kShape.portsPerBoard]
                               [kShape.banksPerPort];
  static CacheEntry dimmCache[kShape.boards][kShape.portsPerBoard][kShape.banksPerPort]
                             [kShape.dimmsPerBank];
  static CacheEntry logicalDimmCache[kShape.boards][kShape.portsPerBoard][kShape.banksPerPort]
                                    [kShape.dimmsPerBank][kShape.logicalDimmsPerDimm];
  static CacheEntry cdcdimmCache[kShape.boards];
  static CacheEntry csbCache[kShape.supportBoards];
  static CacheEntry scCache[kShape.systemControllers];
  static CacheEntry scperCache[kShape.systemControllers];
  static CacheEntry ftCache[kShape.fanTrays];
  static CacheEntry psCache[kShape.powerSupplies];
};
