/*
 * Keeps the number, name and text of every message in one table and derives the global constants
 * from it at compile time. TARN_DEFINE_MESSAGE looks its own name up with idOf, so a number is
 * written only in the table. At run time messageName and messageText go the other way, from number
 * to table row, and serve the log when it formats an entry. A new message needs both a table row
 * and a TARN_DEFINE_MESSAGE line.
 */
#include "framework/MessageIds.h"

#include <iterator>

namespace {

// One row of the table. The id must be above 0, which the macro below asserts and which the log
// relies on, as it takes 0 for a message without an id. Each "{}" in text is filled by logIdValues
// in order, so changing the order of placeholders means changing the values at every call.
struct MessageDef {
  int id;
  const char* name;
  const char* text;
};

// Values are fixed here once; callers compare against the globals, never against numbers.
constexpr MessageDef kMessages[] = {
    {9001, "COULD_NOT_REGISTER_FLAGS", "Could not register the command-line flags"},
    {9002, "APPLICATION_CREATE_FAILED", "Could not create the application object (error {})"},
    {9003, "WORKAREA_CREATE_FAILED", "Could not create the work area object (error {})"},
    {9004, "MEM_ALLOC_FAILED", "Memory allocation failed: {} {}"},
    {9005, "INVALID_GRP_INFO", "Invalid user or group information"},
    {9006, "INVALID_BUFFER_SIZE", "Buffer of {} bytes too small for the user or group entry"},
    {9007, "INVALID_ADMIN_GID", "Cannot determine the group for {}"},
    {9008, "UNABLE_TO_READ_FILE", "Unable to read file {}"},
    {9009, "GROUPS_FILE_CORRUPTED", "Groups file {} corrupted: line with {} fields"},
    {9010, "GEN_PROXY_CALL_FAILED", "Proxy call {} failed with error {}"},
    {9011, "INVALID_ARG_RECEIVED", "Invalid argument received: {} {}"},
    {9012, "CANT_CHANGE_MODE", "Cannot change the lock mode"},
    {9013, "ERROR_RESETTING_LOCK", "Error resetting lock state: {}"},
    {9014, "FAILED_TO_GET_SYSTEM_LOCK", "Failed to get the system lock (error {}) for {}"},
    {9015, "UNABLE_TO_OBTAIN_BRDTYPE", "Unable to obtain the board type"},
    {9016, "INVALID_EXP_POS", "Invalid expander position"},
    {9017, "INVALID_SLOT", "Invalid slot"},
    {9018, "CAUGHT_EXCEPTION", "Caught exception {}"},
    {9019, "FILE_OPEN_FAILED", "Could not open file {} (error {})"},
    {9020, "FILE_PARSING_FAILED", "Could not parse file {}"},
    {9021, "WRITE_FAILED", "Write to {} failed (error {})"},
    {9022, "SPRINTF_FAILED", "Formatting a text failed"},
    {9023, "GETBLACKLIST_FAILED", "Reading the blacklist failed: {}"},
    {9024, "ADDBLACKLIST_FAILED", "Adding to the blacklist failed: {}"},
    {9025, "INVALID_BLACKLIST_ARGS", "Invalid blacklist arguments {}"},
    {9026, "INVALID_TOKTYPE", "Invalid token type {}"},
    {9027, "BLACKLIST_POSITION_NOT_VALID", "Blacklist position {} not valid for {}"},
    {9028, "DOMAINTAG_INVALID_DOMAINID", "Invalid domain identifier: {}"},
    {9029, "DOMAINTAG_DOMAINID_EMPTY", "Empty domain identifier: {}"},
    {9030, "DOMAINTAG_NULL_POINTER", "Null pointer given {}"},
    {9031, "DOMAINTAG_PCD_NOT_RESPONDING", "Domain configuration service not responding to {}"},
    {9101, "PTHREAD_MUTEX_INIT_FAILED", "pthread_mutex_init failed: {}"},
    {9102, "PTHREAD_MUTEX_LOCK_FAILED", "pthread_mutex_lock failed: {}"},
    {9103, "PTHREAD_MUTEX_UNLOCK_FAILED", "pthread_mutex_unlock failed: {}"},
    {9104, "PTHREAD_MUTEX_DESTROY_FAILED", "pthread_mutex_destroy failed: {}"},
    {9105, "PTHREAD_COND_INIT_FAILED", "pthread_cond_init failed: {}"},
    {9106, "PTHREAD_COND_WAIT_FAILED", "pthread_cond_wait failed: {}"},
    {9107, "PTHREAD_COND_SIGNAL_FAILED", "pthread_cond_signal failed: {}"},
    {9108, "PTHREAD_COND_BROADCAST_FAILED", "pthread_cond_broadcast failed: {}"},
    {9109, "PTHREAD_COND_DESTROY_FAILED", "pthread_cond_destroy failed: {}"},
    {9110, "PTHREAD_ATTR_INIT_FAILED", "pthread_attr_init failed: {}"},
    {9111, "PTHREAD_ATTR_SETDETACHSTATE_FAILED", "pthread_attr_setdetachstate failed: {}"},
    {9112, "PTHREAD_ATTR_DESTROY_FAILED", "pthread_attr_destroy failed: {}"},
    {9113, "PTHREAD_CREATE_FAILED", "pthread_create failed: {}"},
    {9114, "PTHREAD_CANCEL_FAILED", "pthread_cancel failed: {}"},
    {9115, "PTHREAD_JOIN_FAILED", "pthread_join failed: {}"},
    {9116, "PTHREAD_SIGMASK_FAILED", "pthread_sigmask failed: {}"},
    {9117, "SEM_INIT_FAILED", "sem_init failed: {}"},
    {9118, "SEM_WAIT_FAILED", "sem_wait failed: {}"},
    {9119, "POLL_FAILED", "poll on {} failed: {}"},
};

// Compares character by character because it must run at compile time, where strcmp is not
// guaranteed to be usable. Rows are tried from the top, so of two rows with the same name the
// first would win.
constexpr int idOf(const char* name) {
  for (const MessageDef& m : kMessages) {
    const char* a = m.name;
    const char* b = name;
    while (*a != '\0' && *a == *b) {
      ++a;
      ++b;
    }
    // The loop stops at the first difference or at the end of a. The two characters are equal here
    // only if both strings ended together, so "INVALID_SLOT" does not match "INVALID_SLOTS".
    if (*a == *b) return m.id;
  }
  // No row has this name; the static_assert in the macro turns this into a build error.
  return -1;
}

}  // namespace

// A const at namespace scope is private to its source file by default; extern gives it external
// linkage so that other files can use it. The initializer is a constant expression, so the value
// is in place before any dynamic initialization, and static objects elsewhere can use it in their
// constructors. #NAME turns the identifier into the string searched for, so the constant and the
// table row must be spelled alike.
#define TARN_DEFINE_MESSAGE(NAME)      \
  extern const int NAME = idOf(#NAME); \
  static_assert(idOf(#NAME) > 0, #NAME " missing from the message table")

TARN_DEFINE_MESSAGE(COULD_NOT_REGISTER_FLAGS);
TARN_DEFINE_MESSAGE(APPLICATION_CREATE_FAILED);
TARN_DEFINE_MESSAGE(WORKAREA_CREATE_FAILED);
// Takes two values, set side by side at the end of the text.
TARN_DEFINE_MESSAGE(MEM_ALLOC_FAILED);
// Has no placeholder, so a value passed along would be appended after the text.
TARN_DEFINE_MESSAGE(INVALID_GRP_INFO);
TARN_DEFINE_MESSAGE(INVALID_BUFFER_SIZE);
TARN_DEFINE_MESSAGE(INVALID_ADMIN_GID);
TARN_DEFINE_MESSAGE(UNABLE_TO_READ_FILE);
// The path comes first, then the number of fields found in the line.
TARN_DEFINE_MESSAGE(GROUPS_FILE_CORRUPTED);
TARN_DEFINE_MESSAGE(GEN_PROXY_CALL_FAILED);
TARN_DEFINE_MESSAGE(INVALID_ARG_RECEIVED);
TARN_DEFINE_MESSAGE(CANT_CHANGE_MODE);
TARN_DEFINE_MESSAGE(ERROR_RESETTING_LOCK);
// The error comes before the name here, the reverse of FILE_OPEN_FAILED and WRITE_FAILED, where
// the path comes first.
TARN_DEFINE_MESSAGE(FAILED_TO_GET_SYSTEM_LOCK);
TARN_DEFINE_MESSAGE(UNABLE_TO_OBTAIN_BRDTYPE);
TARN_DEFINE_MESSAGE(INVALID_EXP_POS);
TARN_DEFINE_MESSAGE(INVALID_SLOT);
TARN_DEFINE_MESSAGE(CAUGHT_EXCEPTION);
TARN_DEFINE_MESSAGE(FILE_OPEN_FAILED);
TARN_DEFINE_MESSAGE(FILE_PARSING_FAILED);
TARN_DEFINE_MESSAGE(WRITE_FAILED);
TARN_DEFINE_MESSAGE(SPRINTF_FAILED);
TARN_DEFINE_MESSAGE(GETBLACKLIST_FAILED);
TARN_DEFINE_MESSAGE(ADDBLACKLIST_FAILED);
TARN_DEFINE_MESSAGE(INVALID_BLACKLIST_ARGS);
TARN_DEFINE_MESSAGE(INVALID_TOKTYPE);
TARN_DEFINE_MESSAGE(BLACKLIST_POSITION_NOT_VALID);
TARN_DEFINE_MESSAGE(DOMAINTAG_INVALID_DOMAINID);
TARN_DEFINE_MESSAGE(DOMAINTAG_DOMAINID_EMPTY);
TARN_DEFINE_MESSAGE(DOMAINTAG_NULL_POINTER);
TARN_DEFINE_MESSAGE(DOMAINTAG_PCD_NOT_RESPONDING);
// From here on the numbers start again at 9101, for failures of thread, semaphore and poll calls.
TARN_DEFINE_MESSAGE(PTHREAD_MUTEX_INIT_FAILED);
TARN_DEFINE_MESSAGE(PTHREAD_MUTEX_LOCK_FAILED);
TARN_DEFINE_MESSAGE(PTHREAD_MUTEX_UNLOCK_FAILED);
TARN_DEFINE_MESSAGE(PTHREAD_MUTEX_DESTROY_FAILED);
TARN_DEFINE_MESSAGE(PTHREAD_COND_INIT_FAILED);
TARN_DEFINE_MESSAGE(PTHREAD_COND_WAIT_FAILED);
TARN_DEFINE_MESSAGE(PTHREAD_COND_SIGNAL_FAILED);
TARN_DEFINE_MESSAGE(PTHREAD_COND_BROADCAST_FAILED);
TARN_DEFINE_MESSAGE(PTHREAD_COND_DESTROY_FAILED);
TARN_DEFINE_MESSAGE(PTHREAD_ATTR_INIT_FAILED);
TARN_DEFINE_MESSAGE(PTHREAD_ATTR_SETDETACHSTATE_FAILED);
TARN_DEFINE_MESSAGE(PTHREAD_ATTR_DESTROY_FAILED);
TARN_DEFINE_MESSAGE(PTHREAD_CREATE_FAILED);
TARN_DEFINE_MESSAGE(PTHREAD_CANCEL_FAILED);
TARN_DEFINE_MESSAGE(PTHREAD_JOIN_FAILED);
TARN_DEFINE_MESSAGE(PTHREAD_SIGMASK_FAILED);
TARN_DEFINE_MESSAGE(SEM_INIT_FAILED);
TARN_DEFINE_MESSAGE(SEM_WAIT_FAILED);
// Unlike the other messages from 9101 on, this takes two values: what was polled, then the reason.
TARN_DEFINE_MESSAGE(POLL_FAILED);

namespace fw {

namespace {
// A linear search, run for each lookup of a name or text. The row is static, so the pointers
// handed out from it stay valid for the whole run.
const MessageDef* find(int id) {
  for (const MessageDef& m : kMessages)
    if (m.id == id) return &m;
  return nullptr;
}
}  // namespace

// Null for an unknown id; formatLine then prints the number in the brackets instead.
const char* messageName(int id) {
  const MessageDef* m = find(id);
  return m ? m->name : nullptr;
}

// Never null, which logIdValues relies on when it walks the text. An unknown id 7 with the value
// "x" gives "Message x", and the number itself still shows as "[7]" in the log line.
const char* messageText(int id) {
  const MessageDef* m = find(id);
  return m ? m->text : "Message {}";
}

}  // namespace fw
