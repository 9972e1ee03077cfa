#pragma once
// Types and result codes of the lock service client library.

// Identifies a hardware object of the hardware access daemon.
typedef int HWADOBJECTID;

namespace tarn {

// The mode of the process's lock-service client.
enum LockModeEnum_t : int {
  LOCK_MODE_WAIT = 0,          // lock() waits for a held lock up to the client's timeout
  LOCK_MODE_PINNED = 1,        // as WAIT; set by a service session, left only when forced
  LOCK_MODE_NOWAIT = 2,        // lock() gives up at once when the lock is held elsewhere
  LOCK_MODE_UNREGISTERED = 3,  // the process is not registered with the lock service
};

// How a client reacts when a call to the lock service fails.
enum RetryThrowReturn : int {
  RTR_RETRY = 0,   // try the call again a few times, then return the code
  RTR_THROW = 1,   // throw the code as an int
  RTR_RETURN = 2,  // return the code at once
};

}  // namespace tarn

// Result codes of the lock service client (0 is success). They lie clear of errno values,
// FRU error numbers, component result codes and the framework's message identifiers.
constexpr int LOCK_TIMEOUT = 9301;           // the client's timeout passed before the lock was free
constexpr int LOCK_NOT_REGISTERED = 9302;    // the process is not registered
constexpr int LOCK_NOT_OWNER = 9303;         // unlock() of a lock this process does not hold
constexpr int LOCK_INVALID_ARGUMENT = 9304;  // a mode or timeout the service does not know
constexpr int LOCK_SERVICE_FAILED = 9305;    // the lock service could not be reached

// A client timeout of -1 means that lock() waits for as long as the lock is held elsewhere.
constexpr int LOCK_WAIT_FOREVER = -1;
