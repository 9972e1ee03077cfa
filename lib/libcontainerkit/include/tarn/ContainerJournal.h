#pragma once
// The intent of one change of a FRU container, kept in a file beside the container's lock file
// while the change is being made. The FRU library writes one field per call, each durable on
// its own; a change of several fields is made whole by storing first, flushed once, the state
// every record it touches must end in, then making the writes, then marking the journal done.
// Whoever next holds the container's section and finds a change pending makes that state again
// (every step is a state, not a difference, so making it twice is making it once). A journal
// whose checksum does not hold was torn while being stored, before any write of its change.
// Every writer of the status and property records makes its changes this way: a change is
// only ever made again before the next one begins.

#include <string>
#include <vector>

#include "tarn/ContainerSection.h"

namespace tarn {

// One record or segment as a change leaves it.
struct ChangeStep {
  enum Kind : unsigned char {
    kFreshSegment = 1,  // the segment made anew, empty
    kNoSegment,         // the segment gone
    kNoRecord,          // the record gone from the segment
    kRecord,            // the record present with these field values
    kIterated,          // the iterated record holding exactly these instances, oldest first
  };
  Kind kind = kRecord;
  std::string segment;
  // Of the segment, should it have to be made.
  unsigned segmentSize = 0;
  unsigned descriptor = 0;
  std::string record;
  std::vector<std::string> fields;  // the field names; the values below follow their order
  std::vector<std::vector<std::string>> instances;  // record: one; iterated: every one kept
  // iterated: how many of the last instances the change itself appends.
  unsigned appended = 0;
};

class ContainerJournal {
 public:
  // The journal of the container at containerPath (its PLIX path).
  explicit ContainerJournal(const std::string& containerPath);

  // Stores steps as the pending change, flushed. 0, or the error number of what failed.
  int begin(const std::vector<ChangeStep>& steps);
  // Marks no change pending. 0, or the error number of what failed.
  int end();
  // True with the steps of a whole pending change. Under the container's section, a journal this
  // thread already knows to hold nothing pending is not read again.
  bool pending(std::vector<ChangeStep>& steps) const;
  // Whether this thread holds the section of the container at containerPath and knows its
  // journal to hold nothing pending: then the journal need not even be named.
  static bool knownClear(const std::string& containerPath);

  const std::string& path() const { return path_; }

 private:
  int store(const std::string& bytes, bool flush);
  bool read(std::vector<ChangeStep>& steps) const;
  // Tells the section this thread holds, if any, what the journal now holds.
  void know(ContainerSection::Journal state) const;

  std::string containerPath_;
  std::string path_;
};

}  // namespace tarn
