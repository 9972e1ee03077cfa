#pragma once
// One whole change of a FRU container: its steps are planned first, then stored in the
// container's journal and made; a change cut short at any instant is made whole by the next
// holder of the container's section (see ContainerJournal.h), so a reader holding the section
// sees a change entirely or not at all.
//
// A change holds the container's section while it lives. Writers of status records that run
// while this thread has a change open on the same container plan their writes into it, so that
// an operation of several writers (a status change: history entry and status) is one change.

#include <string>
#include <vector>

#include "tarn/ContainerJournal.h"
#include "tarn/FRUContainerNode.h"

namespace tarn {

// A segment as it is made: its size and the five 3-bit descriptor values.
struct SegmentShape {
  const char* name;
  unsigned size;
  unsigned d[5];
};

// A field and the bytes it takes.
struct FieldShape {
  const char* name;
  unsigned size;
};

class ContainerChange {
 public:
  explicit ContainerChange(FRUContainerNode& node);
  // A change never committed leaves the container as it was.
  ~ContainerChange();
  ContainerChange(const ContainerChange&) = delete;
  ContainerChange& operator=(const ContainerChange&) = delete;

  // 0 while the section is held, otherwise the error number of the lock file.
  fru_errno_t result() const { return section_.result(); }

  // The change this thread has open on the node's container, or null.
  static ContainerChange* open(const FRUContainerNode& node);
  // Makes a pending change of the node's container whole; called by the holder of its
  // section. 0, or the code of the write that failed (the change then stays pending).
  static fru_errno_t recover(FRUContainerNode& node);

  // --- Planning; nothing is written before commit ---

  void freshSegment(const SegmentShape& segment);
  void removeSegment(const char* segment);
  void removeRecord(const char* segment, const char* record);
  // The record present with these values (of the fields named, in order; others untouched).
  void setRecord(const SegmentShape& segment, const char* record,
                 const std::vector<FieldShape>& fields, const std::vector<std::string>& values);
  // One instance more, the oldest dropped beyond keep. Reads the instances kept now: their
  // read's code when they cannot be read (nothing is planned then).
  fru_errno_t appendInstance(const SegmentShape& segment, const char* record,
                             const std::vector<FieldShape>& fields,
                             const std::vector<std::string>& values, unsigned keep);
  // The instances the record is planned to hold, or those it holds now.
  fru_errno_t instances(const SegmentShape& segment, const char* record,
                        const std::vector<FieldShape>& fields,
                        std::vector<std::vector<std::string>>& out);

  // Stores the plan, makes it and marks it done. 0; 21 when the journal cannot be stored
  // (nothing is changed); or the code of the write that failed. A failed change is undone, the
  // records put back as they were; one that removes or makes a segment anew cannot be, and is
  // made once more instead. What could not be undone or made is left to the next holder of the
  // section.
  fru_errno_t commit();
  // After a failed commit: the record that could not be added, or the field (its path) that
  // could not be written; empty when it was neither.
  const std::string& failedRecord() const { return failedRecord_; }
  const std::string& failedField() const { return failedField_; }

 private:
  ChangeStep* planned(ChangeStep::Kind kind, const std::string& segment, const std::string& record);
  ChangeStep& add(ChangeStep step);
  // Notes how to put back the record as it is now, unless the plan already changes it.
  void noteUndo(const SegmentShape& segment, const char* record,
                const std::vector<FieldShape>& fields);

  FRUContainerNode& node_;
  FRUContainerNode::Section section_;
  bool registered_ = false;
  // The plan, and the steps that put back what it changes, latest first.
  std::vector<ChangeStep> steps_;
  std::vector<ChangeStep> undo_;
  bool undoable_ = true;
  std::string failedRecord_;
  std::string failedField_;
};

}  // namespace tarn
