#pragma once
// What the platform keeps about one of the 18 domains (A to R, numbered 0 to 17): the tag an
// administrator gave it, and how its configuration service behaves when a client asks. Kept in
// the chassis description's "domains" section, which lists only the domains that differ from a
// fresh platform (no tag, the service answers).

#include <string>

namespace sim {

class Chassis;

class DomainState {
 public:
  enum class Service {
    answers,     // clients are made and the tag is read
    silent,      // a client is made, but asking it for the tag fails
    unreachable  // no client can be made for the domain
  };

  static constexpr unsigned kDomains = 18;

  std::string tag;  // empty: the domain has no tag
  Service service = Service::answers;

  bool operator==(const DomainState& other) const {
    return tag == other.tag && service == other.service;
  }

  // The domain number a letter names ("C" or "c" gives 2); -1 for anything else.
  static int numberOf(const std::string& letter);
  static char letterOf(unsigned domain) { return static_cast<char>('A' + domain); }
  // The service's name as people write it ("answers", "silent", "unreachable").
  static const char* serviceName(Service service);

  // The state of a domain; throws ChassisError for a number past 17.
  static DomainState of(const Chassis& chassis, unsigned domain);
  // Stores a domain's state; throws ChassisError for a number past 17, or a tag longer than 64
  // characters or holding anything but printable ASCII.
  static void store(Chassis& chassis, unsigned domain, const DomainState& state);
  // Throws ChassisError when the chassis's "domains" section does not describe domains.
  static void check(const Chassis& chassis);
};

}  // namespace sim
