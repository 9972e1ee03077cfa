/*
 * Turns a request into a Reply: works out who is asking, then reads a resource, logs in or ends a
 * session. handle is the entry point; it normalises the target once, lets logins and reads of open
 * paths past authenticate, and hands the work to Resources, createSession or deleteSession.
 * Exceptions thrown on the way stop in handle, which logs the detail and sends a general error,
 * 503 for an unreadable chassis and 500 otherwise. The wait after a failed login is not slept out
 * here but returned in the Reply.
 */
#include "Service.h"

#include <exception>

#include "CommandError.h"
#include "Credentials.h"
#include "RequestTarget.h"
#include "framework/Log.h"

namespace tarnredfish {

namespace {

// Has to equal the constant of the same name in Resources.cpp: allowed matches the path with that
// one, and deleteSession cuts the ID off by the length of this one.
constexpr const char* kSessions = "/redfish/v1/SessionService/Sessions";

Reply reply(Answer answer) {
  Reply r;
  r.answer = std::move(answer);
  return r;
}

Reply unauthorized(std::chrono::milliseconds delay) {
  Reply r = reply(errorAnswer(401, "NoValidSession",
                              "There is no valid session established with the implementation."));
  r.answer.headers["WWW-Authenticate"] = "Basic realm=\"tarnredfishd\"";
  r.delay = delay;
  return r;
}

}  // namespace

Service::Service(Resources& resources, SessionStore& sessions, PamAuthenticator& accounts)
    : resources_(resources), sessions_(sessions), accounts_(accounts) {}

Service::Caller Service::authenticate(const Request& request) {
  Caller caller;
  // A token decides alone: when it is not valid, Basic credentials in the same request are not
  // tried.
  if (!request.token.empty()) {
    if (const auto s = sessions_.use(request.token)) {
      caller.known = true;
      caller.user = s->user;
    }
    return caller;
  }
  Credentials credentials;
  // A header that parseBasic rejects never reaches PAM and is not counted. Otherwise check counts
  // the failure first, and failureDelay then reads the new count.
  if (!parseBasic(request.authorization, credentials)) return caller;
  caller.known = accounts_.check(credentials.user, credentials.password);
  if (caller.known)
    caller.user = credentials.user;
  else
    caller.delay = accounts_.failureDelay(credentials.user);
  return caller;
}

Reply Service::handle(const Request& request) {
  const RequestTarget target = RequestTarget::parse(request.target);
  const std::string& path = target.path;
  try {
    // Comes before authenticate, since a login brings its credentials in the body.
    if (request.method == "POST" && path == kSessions) return createSession(request);
    const bool reading = request.method == "GET" || request.method == "HEAD";
    Caller caller;
    // Open paths skip the credentials for GET and HEAD only. As this precedes the lookup, an
    // unknown path without credentials gets 401, not 404.
    if (!(reading && Resources::open(path))) {
      caller = authenticate(request);
      if (!caller.known) return unauthorized(caller.delay);
    }
    if (reading) {
      // HEAD does the full work of GET and differs by the flag alone.
      Reply r = reply(resources_.get(target));
      r.head = request.method == "HEAD";
      return r;
    }
    if (request.method == "DELETE" && Resources::allowed(path).find("DELETE") != std::string::npos)
      return deleteSession(caller, path);
    Reply r =
        reply(errorAnswer(405, "OperationNotAllowed",
                          "The " + request.method + " method is not allowed on " + path + "."));
    r.answer.headers["Allow"] = Resources::allowed(path);
    return r;
  } catch (const tarnstat::CommandError& e) {
    TARN_LOG(4, "reading the chassis failed: %s", e.what());
    return reply(errorAnswer(503, "ServiceTemporarilyUnavailable",
                             "The chassis cannot be read now; try again later."));
  } catch (const std::exception& e) {
    TARN_LOG(4, "answering a request failed: %s", e.what());
    return reply(errorAnswer(500, "InternalError", "The request could not be answered."));
  }
}

Reply Service::createSession(const Request& request) {
  Credentials credentials;
  switch (parseLogin(request.body, credentials)) {
    case LoginBody::kNotJson:
      return reply(errorAnswer(400, "MalformedJSON", "The request body is not valid JSON."));
    case LoginBody::kIncomplete:
      return reply(errorAnswer(400, "PropertyMissing",
                               "The properties UserName and Password are required."));
    case LoginBody::kValid:
      break;
  }
  if (!accounts_.check(credentials.user, credentials.password))
    return unauthorized(accounts_.failureDelay(credentials.user));
  const auto created = sessions_.create(credentials.user);
  if (!created)
    return reply(errorAnswer(503, "SessionLimitExceeded",
                             "The session could not be created: too many sessions are open."));
  Reply r = reply(Answer{201, sessionJson(created->first), {}});
  // The token goes out in this header only; the body from sessionJson does not hold it.
  r.answer.headers["X-Auth-Token"] = created->second;
  r.answer.headers["Location"] = std::string(kSessions) + "/" + created->first.id;
  return r;
}

Reply Service::deleteSession(const Caller& caller, const std::string& path) {
  // handle has made sure through allowed that the path starts with kSessions and a "/", so the
  // offset is in range.
  const std::string id = path.substr(std::string(kSessions).size() + 1);
  const auto session = sessions_.find(id);
  if (!session)
    return reply(
        errorAnswer(404, "ResourceMissingAtURI", "The resource at " + path + " was not found."));
  // An account ends its own sessions only.
  if (session->user != caller.user)
    return reply(
        errorAnswer(403, "InsufficientPrivilege",
                    "There are insufficient privileges for the account or credentials "
                    "associated with the current session to perform the requested operation."));
  sessions_.remove(id);
  return reply(Answer{204, nullptr, {}});
}

}  // namespace tarnredfish
