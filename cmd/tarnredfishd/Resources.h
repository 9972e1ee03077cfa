#pragma once
// The service's resources, in the Redfish schemas' own terms, answered from one reading of the
// chassis: the service root, the chassis and every board and module as Chassis members, each
// system board as a ComputerSystem with its processors and DIMMs (where the schemas keep
// them: a system's Processors and Memory), the chassis's health history as a LogService, and the
// session service.

#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "ChassisReading.h"
#include "RequestTarget.h"
#include "SessionStore.h"

namespace tarnredfish {

struct Answer {
  unsigned status = 200;
  nlohmann::json body;  // null for an answer without a body
  std::map<std::string, std::string> headers;
};

// A Redfish error document for an answer of the given status.
Answer errorAnswer(unsigned status, const std::string& messageId, const std::string& message);

class Resources {
 public:
  Resources(ChassisReader& chassis, SessionStore& sessions, std::string uuid);

  // The resource at the target's path, or 404.
  Answer get(const RequestTarget& target);
  // Whether a path needs no credentials.
  static bool open(const std::string& path);
  // The methods a path allows besides GET and HEAD, for 405 and Allow.
  static std::string allowed(const std::string& path);

  // The longest page of a collection.
  static constexpr size_t kPageSize = 50;

 private:
  Answer serviceRoot() const;
  Answer chassisCollection(const Reading& reading) const;
  Answer chassis(const Reading& reading, const std::string& id) const;
  Answer enclosure(const Reading& reading) const;
  Answer logEntries(const Reading& reading, const RequestTarget& target) const;
  Answer logEntry(const Reading& reading, const std::string& id) const;
  Answer systems(const std::string& path, const Reading& reading) const;
  Answer sessionCollection() const;
  Answer session(const std::string& id) const;

  ChassisReader& chassis_;
  SessionStore& sessions_;
  const std::string uuid_;
};

// A session resource as POST and GET show it.
nlohmann::json sessionJson(const Session& session);

}  // namespace tarnredfish
