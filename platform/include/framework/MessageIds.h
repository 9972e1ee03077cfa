#pragma once
// Message identifiers of the platform framework. Each is an integer global with a text of its
// own (see messageText); several are also used by callers as result codes, so their values lie
// in a range of their own, clear of errno values, FRU error numbers and component result codes.

extern const int COULD_NOT_REGISTER_FLAGS;
extern const int APPLICATION_CREATE_FAILED;
extern const int WORKAREA_CREATE_FAILED;
extern const int MEM_ALLOC_FAILED;
extern const int INVALID_GRP_INFO;
extern const int INVALID_BUFFER_SIZE;
extern const int INVALID_ADMIN_GID;
extern const int UNABLE_TO_READ_FILE;
extern const int GROUPS_FILE_CORRUPTED;
extern const int GEN_PROXY_CALL_FAILED;
extern const int INVALID_ARG_RECEIVED;
extern const int CANT_CHANGE_MODE;
extern const int ERROR_RESETTING_LOCK;
extern const int FAILED_TO_GET_SYSTEM_LOCK;
extern const int UNABLE_TO_OBTAIN_BRDTYPE;
extern const int INVALID_EXP_POS;
extern const int INVALID_SLOT;
extern const int CAUGHT_EXCEPTION;
extern const int FILE_OPEN_FAILED;
extern const int FILE_PARSING_FAILED;
extern const int WRITE_FAILED;
extern const int SPRINTF_FAILED;
extern const int GETBLACKLIST_FAILED;
extern const int ADDBLACKLIST_FAILED;
extern const int INVALID_BLACKLIST_ARGS;
extern const int INVALID_TOKTYPE;
extern const int BLACKLIST_POSITION_NOT_VALID;
extern const int DOMAINTAG_INVALID_DOMAINID;
extern const int DOMAINTAG_DOMAINID_EMPTY;
extern const int DOMAINTAG_NULL_POINTER;
extern const int DOMAINTAG_PCD_NOT_RESPONDING;
extern const int PTHREAD_MUTEX_INIT_FAILED;
extern const int PTHREAD_MUTEX_LOCK_FAILED;
extern const int PTHREAD_MUTEX_UNLOCK_FAILED;
extern const int PTHREAD_MUTEX_DESTROY_FAILED;
extern const int PTHREAD_COND_INIT_FAILED;
extern const int PTHREAD_COND_WAIT_FAILED;
extern const int PTHREAD_COND_SIGNAL_FAILED;
extern const int PTHREAD_COND_BROADCAST_FAILED;
extern const int PTHREAD_COND_DESTROY_FAILED;
extern const int PTHREAD_ATTR_INIT_FAILED;
extern const int PTHREAD_ATTR_SETDETACHSTATE_FAILED;
extern const int PTHREAD_ATTR_DESTROY_FAILED;
extern const int PTHREAD_CREATE_FAILED;
extern const int PTHREAD_CANCEL_FAILED;
extern const int PTHREAD_JOIN_FAILED;
extern const int PTHREAD_SIGMASK_FAILED;
extern const int SEM_INIT_FAILED;
extern const int SEM_WAIT_FAILED;
extern const int POLL_FAILED;

namespace fw {

// The identifier's name ("MEM_ALLOC_FAILED"), or null for an unknown identifier.
const char* messageName(int id);
// The identifier's text; "{}" marks where the logged values go, in order.
const char* messageText(int id);

}  // namespace fw
