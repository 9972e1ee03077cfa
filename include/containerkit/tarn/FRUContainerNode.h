#pragma once
// FRUContainerNode: one open FRU SEEPROM container of one component, found in the platform
// information tree from the component's FRU path. It offers the container's segments, fields
// and elements, and the status records kept in the "ST" and "FD" segments.
//
// Every library call is bracketed by the container's mutex (one per container path, shared by
// every node of the process) and retried on an I/O error or a general failure while the
// component's SEEPROMs can be reached. A node owns one opening of the FRU data source. A node is
// used by one thread at a time; different nodes may be used by different threads at once.

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <string>

#include "keel/libkeel.h"
#include "tarn/FRUDataSourceGuard.h"
#include "tarn/TARNComponent.h"

class FRUContainerNode {
 public:
  // Opens the data source and finds the tree's root; the path becomes "UNKNOWN" once the root
  // is known. A failure is not reported here: later operations fail with the library's error.
  FRUContainerNode();
  // As above, then initFruNode; any failure of that throws the fru_errno_t 7 (invalid path).
  FRUContainerNode(const TARNComponent& component, bool wait);
  FRUContainerNode(const char* name, bool wait);
  // Closes the node's opening with one call, quietly.
  virtual ~FRUContainerNode();
  FRUContainerNode(const FRUContainerNode&) = delete;
  FRUContainerNode& operator=(const FRUContainerNode&) = delete;

  // --- Finding the container ---

  // From a component name (SB3, cpu,3): 16 for a null name, the component's own result code
  // for a name it rejects, 5 for a component without a FRU path, else as below.
  int initFruNode(const char* name, bool wait);
  // 7 for an invalid component, the walk's error, or 4 when the node found is no container;
  // after any failure the node handle is 0. wait: wait for the SEEPROM of a freshly powered
  // board (up to 300 s).
  int initFruNode(const TARNComponent& component, bool wait);
  // Takes as the component's container a node the caller has already found in the tree (the
  // handle of a successful initFru, while that opening is open; this node's own opening keeps
  // it valid afterwards): nothing is walked again. 7 for an invalid component, 5 for handle 0,
  // 2 when the component's SEEPROMs cannot be reached; after any failure the node handle is 0.
  int initFruNodeAt(const TARNComponent& component, unsigned long long handle);
  // Walks the tree along the component's FRU path. A path step that matches none of the
  // current node's children is skipped (the walk goes on below the same node); 1 when the last
  // step matched nothing, 21 when the first step is not the root's name or the path is 1024
  // characters or longer, 2 when the component's SEEPROMs cannot be reached.
  fru_errno_t getNodeHandle(const TARNComponent& component, unsigned long long& handle);
  // The same walk along a path given as text, for the component of this node.
  fru_errno_t getNodeHandle(const std::string& plixPath, unsigned long long& handle);
  // 0 when the node is a container, 2 when the SEEPROMs cannot be reached, 4 otherwise. With
  // wait, a board whose SEEPROMs are reported ready is asked again every second for 300 s.
  int fruGetNodeType(fru_node_t& type, bool wait);
  tarn::TARNComponentType_t getTARNComponentType() const { return component.type; }

  // --- The container mutex registry ---

  // The container's mutex, locked; null when serialisation is off or the lock failed (then
  // the caller goes on without it). caller names the operation in messages.
  pthread_mutex_t* lockContainerMutex(const std::string caller, const std::string path);
  void unlockContainerMutex(const std::string path, pthread_mutex_t* mutex);

  // --- The container's critical section ---

  // Holds the container's critical section while it lives: across the threads of this process
  // and across processes, no other holder of the same container's section runs meanwhile. Every
  // writer of the status records takes it and makes its writes one change, whole or absent at
  // any instant of a crash; whoever enters the section first finishes a change a writer that
  // died left cut short, so a reader holding it sees only whole changes. A caller that must make
  // several operations one change (a whole status change) holds a Section around them.
  //
  // Nesting is safe: a Section made while the same thread already holds the section of the same
  // container (through this node or another node of that container) only counts, and the
  // node's own operations inside do not take it again; the section is left when the outermost
  // Section of the thread goes. The section is taken outside the container mutex, never inside
  // it. A thread holding the sections of two containers must take them in one fixed order.
  //
  // Only the platform service role's users can take a section, and another holder is waited for
  // at most tarn::FileLock::kWaitBoundSeconds (tarn::RoleLock). A change that cannot take it
  // fails with result(); a reader outside the role reads unguarded, one that found the section
  // busy does not read.
  class Section {
   public:
    explicit Section(FRUContainerNode& node);
    ~Section();
    Section(const Section&) = delete;
    Section& operator=(const Section&) = delete;
    // 0 while held; otherwise what an operation that needs it returns: FRU_INVALID_PERMISSION
    // for a user outside the role, FRU_FAILURE when it was busy or could not be taken otherwise.
    fru_errno_t result() const { return result_; }
    // Whether another holder kept the section past the bound (tarn::RoleLock::lastBusy() says
    // who).
    bool busy() const { return busy_; }

   private:
    std::string path_;
    fru_errno_t result_ = FRU_SUCCESS;
    bool busy_ = false;
  };

  // --- Read time-outs and the power-on wait ---

  // Seconds a caller should allow for reading the component's FRU data: 300 for slot 0 and
  // expander boards and for the processor boards of slot 1, otherwise 0.
  unsigned fruReadTimeoutValue() const;
  static unsigned fruReadTimeoutValue(const TARNComponent& component);
  static unsigned fruReadTimeoutValue(const tarn::TARNComponentLocation_t location,
                                      const tarn::TARNComponentType_t type);
  // Records that a board was just powered on (its SEEPROMs get 300 s to answer) and, with
  // wait, waits for every board recorded by any call of the process to answer or to run out of
  // time. Nothing happens when DISABLE_POWERON_WAIT is set; a board number outside 0 to 17 is
  // refused (logged, nothing recorded). Cancellation points before each query and each sleep.
  static void seepromCheck(tarn::TARNComponentType_t type, tarn::TARNComponentLocation_t location,
                           int board, bool wait);
  static void seepromCheck(TARNComponent component, bool wait);
  // Whether the power control reports the component's board on; true when it cannot tell. The
  // centerplane is off while neither centerplane support board is on.
  bool boardIsPoweredOn();

  // --- Debug output ---

  // Debug messages of this node (fruTest) or of every node (fruStaticTest) also go to standard
  // output. Both return 0.
  int fruTest();
  static int fruStaticTest();
  // Formats into 512 bytes (longer texts are cut), logs the text at level 0 as data, and
  // prints it when the node's or the process's test flag is set.
  void fruDebugMsg(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Whether a debug message would go anywhere: its costly arguments are worked out only then.
  bool debugging() const;

  // --- Segments, fields and elements ---
  // Each checks its arguments, returns 2 when the component's SEEPROMs cannot be reached, and
  // makes its library call under the container mutex and the retry rule.

  // Lists the segments (and discards the list): the library re-reads the container.
  fru_errno_t initReading();
  fru_errno_t createSegment(fru_segdef_t& definition);
  // Creates the segment (size bytes, descriptor values d1 to d5 of 3 bits each) when absent.
  fru_errno_t createSegmentIfNeeded(const char* segment, unsigned size, unsigned d1, unsigned d2,
                                    unsigned d3, unsigned d4, unsigned d5);
  fru_errno_t removeSegment(const char* segment);
  fru_errno_t getSegment(const char* segment, fru_segdef_t& definition);
  // Reads a field (instance 0) into buffer; 9 with the stored length in length when it does
  // not fit maxLength. A failed read is tried twice more after the segment list is re-read.
  fru_errno_t getField(const char* segment, const char* path, const unsigned maxLength,
                       void* buffer, unsigned& length);
  // Writes a field (instance 0); "/Record[+]" with length 0 and no data appends an instance.
  fru_errno_t setField(const char* segment, const char* path, const unsigned length, void* data);
  // 0 when the segment holds the record, 13 when not, 21 for a null or empty argument.
  fru_errno_t searchForRecord(const char* segment, const char* record);
  // The instances of an iterated record, in the low 8 bits; count unchanged on failure.
  fru_errno_t getIterationCount(const char* segment, const char* record, unsigned char& count);
  fru_errno_t addElement(const char* segment, const char* record);
  fru_errno_t deleteElement(const char* segment, const char* record);
  fru_errno_t deleteIteratedElement(const char* segment, const char* record, unsigned instance);
  // The text of a library error number (through the message catalogue); "" for other values.
  static const char* errorString(fru_errno_t code);

  // --- Status records ---
  // Writers create the segment and record they need. Readers with ignore report a missing or
  // damaged segment, record or field (1, 6, 13, 17, 19, 20) as 0 with zero values. Integers
  // are exchanged as 8-byte big-endian values; time stamps are 32-bit UNIX times, 0 for now.

  fru_errno_t createSTSegmentIfNeeded();
  fru_errno_t createFDSegmentIfNeeded();
  // Replace a corrupt segment by an empty one and note that in the history, as one change; a
  // second call while one runs in the process returns 2, and 21 when the container's section
  // cannot be taken (nothing is changed then). The status segment is rebuilt from the history:
  // the FRU's own status from its newest entry, each part's nibble from that part's newest.
  fru_errno_t reCreateSTSegment();
  fru_errno_t reCreateFDSegment();
  fru_errno_t addElementIfNeeded(const char* segment, const char* record);

  fru_errno_t writeStatusCurrentRecord(unsigned char status, long timestamp);
  fru_errno_t readStatusCurrentRecord(unsigned char& status, long& timestamp, bool ignore,
                                      bool statusOnly);
  // statusMap: 31 bytes.
  fru_errno_t writeStatusProxy1Record(unsigned char* statusMap, long timestamp,
                                      unsigned char version);
  fru_errno_t readStatusProxy1Record(unsigned char* statusMap, long& timestamp,
                                     unsigned char& version, bool ignore);
  // statusMap: 127 bytes.
  fru_errno_t writeStatusProxy2Record(unsigned char* statusMap, long timestamp,
                                      unsigned char version);
  fru_errno_t readStatusProxy2Record(unsigned char* statusMap, long& timestamp,
                                     unsigned char& version, bool ignore);
  // Appends one history entry (message: 128 bytes) as one change of the container's section:
  // no other writer's entry mixes with it, and when the section cannot be taken nothing is
  // written and the result is 21. The history keeps its newest 10 entries.
  fru_errno_t writeStatusEventsRecord(long timestamp, unsigned char newStatus,
                                      unsigned char oldStatus, unsigned char initiator,
                                      unsigned char component, unsigned eventCode, char* message);
  // Instance 0 is the oldest entry kept. message: 128 bytes, not terminated by the reader.
  // An output whose field cannot be read keeps the caller's value, also with ignore.
  fru_errno_t readStatusEventsRecord(long& timestamp, unsigned char& newStatus,
                                     unsigned char& oldStatus, unsigned char& initiator,
                                     unsigned char& component, unsigned& eventCode, char* message,
                                     unsigned char instance, bool ignore);
  // The manufacturing record of segment "SD". Each text buffer is one byte longer than its
  // field and is terminated; a null buffer is not read.
  fru_errno_t readManRecord(long& timestamp, char* description, char* manufactureLocation,
                            char* partNumber, char* serialNumber, unsigned& vendor, char* dashLevel,
                            char* revLevel, char* shortName);

  // --- State ---

  TARNComponent component;
  unsigned long long rootHandle = 0;
  unsigned long long nodeHandle = 0;
  // The component's FRU path; the key of the node's container mutex and section.
  std::string path;
  bool testFlag = false;

  // Off for the rest of the process once a node is built with
  // LIBCONTAINERKIT_DISABLE_LIBKEEL_SERIALIZATION set.
  static std::atomic<bool> libkeelSerializationEnabled;
  static std::atomic<bool> fruStaticDebug;

 private:
  // Holds the node's container mutex for the scope of one library call and its retries.
  class MutexHold;
  // The container mutex of the node's path, the registry asked only when the path has changed.
  pthread_mutex_t* lockOwnMutex(const char* caller);
  pthread_mutex_t* lockMutex(const char* caller, const std::string& containerPath,
                             pthread_mutex_t* mutex);
  void unlockMutex(const std::string& containerPath, pthread_mutex_t* mutex);
  // Opens the data source and finds the root; true when the root is known.
  bool openSource();
  fru_errno_t walkTree(const std::string& plixPath, unsigned long long& handle);
  // A library call under the node's retry rule.
  template <class Call>
  int retried(Call&& call);
  // One library call in the common frame: availability, container mutex, retry rule.
  template <class Call>
  fru_errno_t guarded(const char* caller, Call&& call);
  // The two proxy records: 0 for Status_Proxy1R, 1 for Status_Proxy2R.
  fru_errno_t writeStatusProxyRecord(unsigned which, unsigned char* statusMap, long timestamp,
                                     unsigned char version);
  fru_errno_t readStatusProxyRecord(unsigned which, unsigned char* statusMap, long& timestamp,
                                    unsigned char& version, bool ignore);
  fru_errno_t readInteger(const char* segment, const std::string& fieldPath,
                          unsigned long long& value);
  fru_errno_t writeInteger(const char* segment, const std::string& fieldPath, long long value);

  // Also closes the opening when a constructor throws.
  tarn::FRUDataSourceGuard source_;
  std::string mutexPath_;
  pthread_mutex_t* mutex_ = nullptr;
};
