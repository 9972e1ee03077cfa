/*
 * Makes a planned list of segment and record changes to one container so that a change cut short
 * is later finished or undone. Callers add steps to a ContainerChange, which takes the container's
 * section on construction; nothing is written until commit. commit stores the steps in a
 * ContainerJournal, makes them in order and marks the journal done. After a failed step it either
 * tries the plan again or journals and makes the undo steps noted while planning. recover makes
 * the steps a journal still holds, so in recovery a step must reach the same end state however
 * much of it was done before.
 */
#include "tarn/ContainerChange.h"

#include <string.h>

#include <unordered_map>

#include "framework/Log.h"

namespace tarn {

namespace {

// The changes this thread has open, by container path (a hash map, as the held sections are).
std::unordered_map<std::string, ContainerChange*>& openChanges() {
  // Kept per thread, so a change is found only by the thread that opened it. The map does not own
  // the objects; a registered one removes its entry on destruction.
  thread_local std::unordered_map<std::string, ContainerChange*> open;
  return open;
}

constexpr const char* kAppendPath = "[+]";
// getIterationCount reports in an unsigned char, which holds no more than 255.
constexpr unsigned kMaxInstances = 255;

// Five values of 3 bits each, the first highest: {1, 0, 2, 0, 3} gives 1 << 12 | 2 << 6 | 3 =
// 4227. ensureSegment takes them apart in the same order.
unsigned descriptorOf(const SegmentShape& s) {
  return (s.d[0] & 7u) << 12 | (s.d[1] & 7u) << 9 | (s.d[2] & 7u) << 6 | (s.d[3] & 7u) << 3 |
         (s.d[4] & 7u);
}

ChangeStep stepOf(ChangeStep::Kind kind, const SegmentShape& segment, const char* record) {
  ChangeStep step;
  step.kind = kind;
  step.segment = segment.name;
  step.segmentSize = segment.size;
  step.descriptor = descriptorOf(segment);
  // An empty record marks a step on the whole segment, which noteUndo relies on.
  step.record = record ? record : "";
  return step;
}

// What a field path names: "/Record/Field", or "/Record[i]/Field" for an instance.
std::string fieldPath(const ChangeStep& step, const std::string& field, int instance) {
  if (instance < 0) return "/" + step.record + "/" + field;
  return "/" + step.record + "[" + std::to_string(instance) + "]/" + field;
}

// Results that say a segment, record or field is not there, rather than that it is damaged.
bool absent(fru_errno_t rc) {
  return rc == FRU_NODE_NOT_FOUND || rc == FRU_INVALID_SEGMENT || rc == FRU_DATA_NOT_FOUND ||
         rc == FRU_INVALID_ELEMENT;
}

// Where a change's writes failed first.
struct Failure {
  // One of the two is set at the first failure and later ones leave it: record names one that
  // could not be added, field holds the full path of one that could not be written.
  std::string record;
  std::string field;
};

// A field that cannot be read, or has another length, counts as different and is written again.
bool holds(FRUContainerNode& node, const ChangeStep& step, const std::string& path,
           const std::string& wanted) {
  std::string have(wanted.size(), '\0');
  unsigned length = 0;
  return node.getField(step.segment.c_str(), path.c_str(), static_cast<unsigned>(have.size()),
                       &have[0], length) == FRU_SUCCESS &&
         length == wanted.size() && have == wanted;
}

// The fields of one instance as the step wants them; on recovery only those that differ.
fru_errno_t writeInstance(FRUContainerNode& node, const ChangeStep& step, int instance,
                          const std::vector<std::string>& values, bool recovering,
                          Failure& failure) {
  // A failed field does not stop the others; the caller gets the first error. values must run
  // parallel to step.fields.
  fru_errno_t first = FRU_SUCCESS;
  for (size_t i = 0; i < step.fields.size(); ++i) {
    const std::string path = fieldPath(step, step.fields[i], instance);
    if (recovering && holds(node, step, path, values[i])) continue;
    std::string bytes = values[i];
    const fru_errno_t rc = node.setField(step.segment.c_str(), path.c_str(),
                                         static_cast<unsigned>(bytes.size()), &bytes[0]);
    if (first == FRU_SUCCESS && rc != FRU_SUCCESS) {
      first = rc;
      if (failure.field.empty() && failure.record.empty()) failure.field = path;
    }
  }
  return first;
}

fru_errno_t ensureSegment(FRUContainerNode& node, const ChangeStep& step) {
  const unsigned d = step.descriptor;
  return node.createSegmentIfNeeded(step.segment.c_str(), step.segmentSize, d >> 12 & 7, d >> 9 & 7,
                                    d >> 6 & 7, d >> 3 & 7, d & 7);
}

fru_errno_t ensureRecord(FRUContainerNode& node, const ChangeStep& step, Failure& failure) {
  if (const fru_errno_t rc = ensureSegment(node, step)) return rc;
  const fru_errno_t rc = node.addElementIfNeeded(step.segment.c_str(), step.record.c_str());
  if (rc != FRU_SUCCESS && failure.field.empty() && failure.record.empty())
    failure.record = step.record;
  return rc;
}

fru_errno_t count(FRUContainerNode& node, const ChangeStep& step, unsigned& n) {
  unsigned char c = 0;
  const fru_errno_t rc = node.getIterationCount(step.segment.c_str(), step.record.c_str(), c);
  n = c;
  return rc;
}

fru_errno_t appendOne(FRUContainerNode& node, const ChangeStep& step) {
  const std::string path = "/" + step.record + kAppendPath;
  return node.setField(step.segment.c_str(), path.c_str(), 0, nullptr);
}

// The iterated record brought to exactly the step's instances, whatever part of the change
// was made before.
fru_errno_t reconcileInstances(FRUContainerNode& node, const ChangeStep& step, Failure& failure) {
  if (const fru_errno_t rc = ensureRecord(node, step, failure)) return rc;
  const unsigned wanted = static_cast<unsigned>(step.instances.size());
  unsigned have = 0;
  if (const fru_errno_t rc = count(node, step, have)) return rc;
  // Surplus instances go by deleting the whole record and building it again, for which the step
  // carries every instance wanted. With 3 wanted, 5 present means delete and append 3; 1 present
  // means append 2.
  if (have > wanted) {
    if (const fru_errno_t rc = node.deleteElement(step.segment.c_str(), step.record.c_str()))
      return rc;
    if (const fru_errno_t rc = ensureRecord(node, step, failure)) return rc;
    have = 0;
  }
  while (have < wanted) {
    const unsigned before = have;
    if (const fru_errno_t rc = appendOne(node, step)) return rc;
    if (const fru_errno_t rc = count(node, step, have)) return rc;
    if (have <= before) return FRU_FAILURE;  // the record holds no more instances
  }
  fru_errno_t first = FRU_SUCCESS;
  for (unsigned i = 0; i < wanted; ++i) {
    const fru_errno_t rc =
        writeInstance(node, step, static_cast<int>(i), step.instances[i], true, failure);
    if (first == FRU_SUCCESS) first = rc;
  }
  return first;
}

// The appends of a change made as such: the new instances and their fields alone.
fru_errno_t appendInstances(FRUContainerNode& node, const ChangeStep& step, Failure& failure) {
  if (const fru_errno_t rc = ensureRecord(node, step, failure)) return rc;
  // Not repeatable: run twice, this would append twice. That is why make takes this path only
  // outside recovery.
  for (unsigned i = 0; i < step.appended; ++i)
    if (const fru_errno_t rc = appendOne(node, step)) return rc;
  unsigned have = 0;
  if (const fru_errno_t rc = count(node, step, have)) return rc;
  const size_t wanted = step.instances.size();
  // A library that keeps no instance, or more than were asked for, gets no fields written.
  if (have == 0 || have > wanted || have < step.appended) return FRU_SUCCESS;
  fru_errno_t first = FRU_SUCCESS;
  // The new instances are taken to be the last ones. With 5 wanted, 1 appended and 3 counted,
  // instance 2 is written from step.instances[4]. The test above gives appended <= have <= wanted,
  // so neither subtraction goes below 0.
  for (unsigned i = 0; i < step.appended; ++i) {
    const fru_errno_t rc =
        writeInstance(node, step, static_cast<int>(have - step.appended + i),
                      step.instances[wanted - step.appended + i], false, failure);
    if (first == FRU_SUCCESS) first = rc;
  }
  return first;
}

// The removing kinds look first at what is there, so a step already made succeeds again in
// recovery and does not fail on something gone.
fru_errno_t make(FRUContainerNode& node, const ChangeStep& step, bool recovering,
                 Failure& failure) {
  const char* segment = step.segment.c_str();
  switch (step.kind) {
    case ChangeStep::kFreshSegment: {
      fru_segdef_t definition{};
      if (node.getSegment(segment, definition) != FRU_INVALID_SEGMENT)
        if (const fru_errno_t rc = node.removeSegment(segment)) return rc;
      return ensureSegment(node, step);
    }
    case ChangeStep::kNoSegment: {
      fru_segdef_t definition{};
      const fru_errno_t found = node.getSegment(segment, definition);
      if (found == FRU_INVALID_SEGMENT) return FRU_SUCCESS;
      return node.removeSegment(segment);
    }
    case ChangeStep::kNoRecord: {
      if (node.searchForRecord(segment, step.record.c_str()) != FRU_SUCCESS) return FRU_SUCCESS;
      return node.deleteElement(segment, step.record.c_str());
    }
    case ChangeStep::kRecord:
      if (const fru_errno_t rc = ensureRecord(node, step, failure)) return rc;
      // No instances means that only the record's presence is wanted; otherwise instance -1 gives
      // paths without an index.
      return step.instances.empty()
                 ? FRU_SUCCESS
                 : writeInstance(node, step, -1, step.instances[0], recovering, failure);
    case ChangeStep::kIterated:
      // appended is 0 in an undo step, which must restore the exact instances and not add to them.
      return recovering || step.appended == 0 ? reconcileInstances(node, step, failure)
                                              : appendInstances(node, step, failure);
  }
  return FRU_FAILURE;
}

// Every step, in order; the first failure. A change being made stops there, to be undone; one
// being finished goes on with the others.
fru_errno_t makeAll(FRUContainerNode& node, const std::vector<ChangeStep>& steps, bool recovering,
                    Failure& failure) {
  fru_errno_t first = FRU_SUCCESS;
  for (const ChangeStep& step : steps) {
    const fru_errno_t rc = make(node, step, recovering, failure);
    if (rc != FRU_SUCCESS) {
      node.fruDebugMsg("change of %s: step %d on %s %s returns %d: %s\n", node.path.c_str(),
                       step.kind, step.segment.c_str(), step.record.c_str(), rc,
                       FRUContainerNode::errorString(rc));
      if (first == FRU_SUCCESS) first = rc;
      if (!recovering) break;
    }
  }
  return first;
}

}  // namespace

// If the section cannot be entered, the change is not registered and commit returns the section's
// result.
ContainerChange::ContainerChange(FRUContainerNode& node) : node_(node), section_(node) {
  if (section_.result() != 0) return;
  // try_emplace leaves an outer change of the same container in place. The inner one is then not
  // registered, so its destructor does not erase the outer one's entry.
  auto entry = openChanges().try_emplace(node.path, this);
  registered_ = entry.second;
}

ContainerChange::~ContainerChange() {
  if (registered_) openChanges().erase(node_.path);
}

ContainerChange* ContainerChange::open(const FRUContainerNode& node) {
  const auto entry = openChanges().find(node.path);
  return entry == openChanges().end() ? nullptr : entry->second;
}

// Brings a container whose last change was cut short to the state its journal describes. The
// journal is marked done only after all steps succeed, so a failure leaves it pending for the next
// attempt. Returns success when nothing is pending.
fru_errno_t ContainerChange::recover(FRUContainerNode& node) {
  if (ContainerJournal::knownClear(node.path)) return FRU_SUCCESS;
  ContainerJournal journal(node.path);
  std::vector<ChangeStep> steps;
  if (!journal.pending(steps)) return FRU_SUCCESS;
  TARN_LOG(2, "finishing the change of %s cut short", node.path.c_str());
  Failure failure;
  if (const fru_errno_t rc = makeAll(node, steps, true, failure)) {
    TARN_LOG(4, "change of %s cut short could not be finished: %d", node.path.c_str(), rc);
    return rc;
  }
  if (const int e = journal.end()) {
    TARN_LOG(4, "journal %s not marked done: %s", journal.path().c_str(), strerror(e));
    return FRU_FAILURE;
  }
  return FRU_SUCCESS;
}

// Finds the step that a further call can extend, searching from the newest. Null means a new step
// is needed: none is planned, the segment was replaced or removed later, or the record's newest
// step is of another kind.
ChangeStep* ContainerChange::planned(ChangeStep::Kind kind, const std::string& segment,
                                     const std::string& record) {
  for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) {
    if (step->segment != segment) continue;
    // What a later step of the segment does supersedes what was planned before it.
    if (step->kind == ChangeStep::kFreshSegment || step->kind == ChangeStep::kNoSegment)
      return nullptr;
    if (step->record == record) return step->kind == kind ? &*step : nullptr;
  }
  return nullptr;
}

// The reference lasts only until the next step is added, as the vector may then move its elements.
ChangeStep& ContainerChange::add(ChangeStep step) {
  steps_.push_back(std::move(step));
  return steps_.back();
}

// What a segment or record that goes held cannot be made again from a plan.
void ContainerChange::freshSegment(const SegmentShape& segment) {
  // With undoable_ false, commit answers a failed step by trying the plan again and not by going
  // back.
  undoable_ = false;
  add(stepOf(ChangeStep::kFreshSegment, segment, nullptr));
}

void ContainerChange::removeSegment(const char* segment) {
  undoable_ = false;
  // Size and descriptor stay 0: they serve only to create a segment, and this step removes one.
  const SegmentShape shape{segment, 0, {}};
  add(stepOf(ChangeStep::kNoSegment, shape, nullptr));
}

void ContainerChange::removeRecord(const char* segment, const char* record) {
  undoable_ = false;
  const SegmentShape shape{segment, 0, {}};
  add(stepOf(ChangeStep::kNoRecord, shape, record));
}

// Notes what the container holds now, as the step that restores it. An absent segment or record is
// undone by removing it, a present record by writing back its fields. A field the record does not
// hold is kept as zeros of its full size.
void ContainerChange::noteUndo(const SegmentShape& segment, const char* record,
                               const std::vector<FieldShape>& fields) {
  if (!undoable_) return;
  // One note per record is enough, since nothing is written before commit. An earlier step on the
  // whole segment ends the search as well.
  for (const ChangeStep& step : steps_)
    if (step.segment == segment.name && (step.record == record || step.record.empty())) return;
  fru_segdef_t definition{};
  const fru_errno_t found = node_.getSegment(segment.name, definition);
  if (found == FRU_INVALID_SEGMENT) {
    // Notes go in at the front, so the undo runs in the reverse order of the plan.
    undo_.insert(undo_.begin(), stepOf(ChangeStep::kNoSegment, segment, nullptr));
    return;
  }
  if (found != FRU_SUCCESS || node_.searchForRecord(segment.name, record) != FRU_SUCCESS) {
    if (found == FRU_SUCCESS)
      undo_.insert(undo_.begin(), stepOf(ChangeStep::kNoRecord, segment, record));
    else
      undoable_ = false;  // a damaged segment: what it held is not known
    return;
  }
  ChangeStep step = stepOf(ChangeStep::kRecord, segment, record);
  std::vector<std::string> values;
  step.fields.reserve(fields.size());
  values.reserve(fields.size());
  for (const FieldShape& field : fields) {
    std::string bytes(field.size, '\0');
    unsigned length = 0;
    const std::string path = std::string("/") + record + "/" + field.name;
    const fru_errno_t rc =
        node_.getField(segment.name, path.c_str(), field.size, &bytes[0], length);
    // Without every old value the undo would restore a wrong state, so it is given up for the
    // whole change.
    if (rc != FRU_SUCCESS && !absent(rc)) {
      undoable_ = false;
      return;
    }
    step.fields.push_back(field.name);
    values.push_back(std::move(bytes));
  }
  step.instances.push_back(std::move(values));
  undo_.insert(undo_.begin(), std::move(step));
}

void ContainerChange::setRecord(const SegmentShape& segment, const char* record,
                                const std::vector<FieldShape>& fields,
                                const std::vector<std::string>& values) {
  // Must come before add: noteUndo returns at once when it finds a step for this record, and would
  // find this one.
  noteUndo(segment, record, fields);
  ChangeStep step = stepOf(ChangeStep::kRecord, segment, record);
  step.fields.reserve(fields.size());
  for (const FieldShape& field : fields) step.fields.push_back(field.name);
  step.instances.push_back(values);
  add(std::move(step));
}

// Instances already planned for the record are returned in place of what the container holds, so
// that several appends build on each other. A segment or record absent from the container gives an
// empty list and success.
fru_errno_t ContainerChange::instances(const SegmentShape& segment, const char* record,
                                       const std::vector<FieldShape>& fields,
                                       std::vector<std::vector<std::string>>& out) {
  out.clear();
  if (const ChangeStep* step = planned(ChangeStep::kIterated, segment.name, record)) {
    out = step->instances;
    return FRU_SUCCESS;
  }
  // A segment planned anew or gone holds nothing.
  for (const ChangeStep& step : steps_)
    if (step.segment == segment.name &&
        (step.kind == ChangeStep::kFreshSegment || step.kind == ChangeStep::kNoSegment))
      return FRU_SUCCESS;
  unsigned char n = 0;
  const fru_errno_t counted = node_.getIterationCount(segment.name, record, n);
  if (absent(counted)) return FRU_SUCCESS;
  if (counted != FRU_SUCCESS) return counted;
  for (unsigned i = 0; i < n; ++i) {
    std::vector<std::string> values;
    for (const FieldShape& field : fields) {
      std::string bytes(field.size, '\0');
      unsigned length = 0;
      const std::string path =
          std::string("/") + record + "[" + std::to_string(i) + "]/" + field.name;
      const fru_errno_t rc =
          node_.getField(segment.name, path.c_str(), field.size, &bytes[0], length);
      // A field never written reads as nothing: it holds zeros.
      if (rc != FRU_SUCCESS && !absent(rc)) return rc;
      // A field that was read is cut to the length read, while an absent one stays at field.size
      // zeros.
      if (rc == FRU_SUCCESS) bytes.resize(length);
      values.push_back(std::move(bytes));
    }
    out.push_back(std::move(values));
  }
  return FRU_SUCCESS;
}

fru_errno_t ContainerChange::appendInstance(const SegmentShape& segment, const char* record,
                                            const std::vector<FieldShape>& fields,
                                            const std::vector<std::string>& values, unsigned keep) {
  // The first append to a record loads its present instances into a new step; later ones extend
  // that step, so one commit writes them together.
  ChangeStep* step = planned(ChangeStep::kIterated, segment.name, record);
  if (!step) {
    ChangeStep fresh = stepOf(ChangeStep::kIterated, segment, record);
    for (const FieldShape& field : fields) fresh.fields.push_back(field.name);
    if (const fru_errno_t rc = instances(segment, record, fields, fresh.instances)) return rc;
    if (undoable_) {
      fru_segdef_t definition{};
      // Copied before the new instance is added, so it holds the old ones. appended 0 makes
      // reconcileInstances restore exactly these.
      ChangeStep before = fresh;
      before.appended = 0;
      if (node_.getSegment(segment.name, definition) == FRU_INVALID_SEGMENT)
        before = stepOf(ChangeStep::kNoSegment, segment, nullptr);
      else if (node_.searchForRecord(segment.name, record) != FRU_SUCCESS)
        before = stepOf(ChangeStep::kNoRecord, segment, record);
      undo_.insert(undo_.begin(), std::move(before));
    }
    step = &add(std::move(fresh));
  }
  // The oldest is first. With keep 3, A B C and a new D become B C D, and appended grows by 1 so
  // that commit can write D alone.
  step->instances.push_back(values);
  if (step->instances.size() > keep) step->instances.erase(step->instances.begin());
  if (step->appended < kMaxInstances) ++step->appended;
  return FRU_SUCCESS;
}

// The journal is stored before the first write and marked done after the last, so a cut in between
// leaves steps for recover. An empty plan succeeds without touching container or journal. After a
// success or a completed undo the plan is cleared.
fru_errno_t ContainerChange::commit() {
  if (section_.result() != 0) return section_.result();
  if (steps_.empty()) return FRU_SUCCESS;
  // A container that does not answer is told as such, with no change left pending.
  fru_segdef_t definition{};
  if (node_.getSegment(steps_.front().segment.c_str(), definition) == FRU_IO_ERROR)
    return FRU_IO_ERROR;
  // A change cut short that the section could not finish on entry is finished first: begun
  // over it, this change would take its place in the journal, and the records it left half
  // made would pass for whole.
  if (const fru_errno_t rc = recover(node_)) return rc;
  ContainerJournal journal(node_.path);
  if (const int e = journal.begin(steps_)) {
    TARN_LOG(4, "journal %s not stored: %s", journal.path().c_str(), strerror(e));
    return FRU_FAILURE;
  }
  Failure failure;
  fru_errno_t rc = makeAll(node_, steps_, false, failure);
  if (rc != FRU_SUCCESS) {
    failedRecord_ = failure.record;
    failedField_ = failure.field;
    Failure ignored;
    if (!undoable_) {
      // A write that failed after its retries may still go through on a second look.
      if (makeAll(node_, steps_, true, ignored) != FRU_SUCCESS) return rc;
      rc = FRU_SUCCESS;
      failedRecord_.clear();
      failedField_.clear();
    } else {
      // From here on the state to make is the one before the change.
      if (const int e = journal.begin(undo_)) {
        TARN_LOG(4, "journal %s not stored: %s", journal.path().c_str(), strerror(e));
        return rc;
      }
      // An undo that fails stays in the journal for recover. One that succeeds still returns the
      // first error, since the change was not made.
      if (makeAll(node_, undo_, true, ignored) != FRU_SUCCESS) return rc;
    }
  }
  steps_.clear();
  undo_.clear();
  // Still pending, the change is only made again, to the same state, by the next holder.
  if (const int e = journal.end())
    TARN_LOG(3, "journal %s not marked done: %s", journal.path().c_str(), strerror(e));
  return rc;
}

}  // namespace tarn
