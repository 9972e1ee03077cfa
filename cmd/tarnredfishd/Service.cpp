#include "Service.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <exception>

#include "CommandError.h"
#include "framework/Log.h"

namespace tarnredfish {

namespace {

constexpr const char* kSessions = "/redfish/v1/SessionService/Sessions";

// The text of a Basic credential, or empty when it is no valid base64.
std::string decodeBase64(const std::string& text) {
  if (text.empty() || text.size() % 4 != 0 || text.size() > 1024) return {};
  std::string out(text.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                                reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (n < 0) return {};
  size_t size = static_cast<size_t>(n);
  for (size_t i = text.size(); i > 0 && text[i - 1] == '=' && size > 0; --i) --size;
  out.resize(size);
  return out;
}

// Drops the query and any trailing slash, so /redfish/v1/ is /redfish/v1.
std::string pathOf(const std::string& target, std::string& query) {
  const size_t mark = target.find('?');
  std::string path = target.substr(0, mark);
  query = mark == std::string::npos ? "" : target.substr(mark + 1);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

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
  if (!request.token.empty()) {
    if (const auto s = sessions_.use(request.token)) {
      caller.known = true;
      caller.user = s->user;
    }
    return caller;
  }
  const std::string scheme = "Basic ";
  if (request.authorization.compare(0, scheme.size(), scheme) != 0) return caller;
  std::string credential = decodeBase64(request.authorization.substr(scheme.size()));
  const size_t colon = credential.find(':');
  if (colon != std::string::npos) {
    const std::string user = credential.substr(0, colon);
    std::string password = credential.substr(colon + 1);
    caller.known = accounts_.check(user, password);
    OPENSSL_cleanse(&password[0], password.size());
    if (caller.known)
      caller.user = user;
    else
      caller.delay = accounts_.failureDelay(user);
  }
  OPENSSL_cleanse(&credential[0], credential.size());
  return caller;
}

Reply Service::handle(const Request& request) {
  std::string query;
  const std::string path = pathOf(request.target, query);
  try {
    if (request.method == "POST" && path == kSessions) return createSession(request);
    const bool reading = request.method == "GET" || request.method == "HEAD";
    Caller caller;
    if (!(reading && Resources::open(path))) {
      caller = authenticate(request);
      if (!caller.known) return unauthorized(caller.delay);
    }
    if (reading) {
      Reply r = reply(resources_.get(path, query));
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
  const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
  if (body.is_discarded() || !body.is_object())
    return reply(errorAnswer(400, "MalformedJSON", "The request body is not valid JSON."));
  const auto user = body.find("UserName");
  const auto password = body.find("Password");
  if (user == body.end() || !user->is_string() || password == body.end() || !password->is_string())
    return reply(
        errorAnswer(400, "PropertyMissing", "The properties UserName and Password are required."));
  const std::string name = user->get<std::string>();
  std::string secret = password->get<std::string>();
  const bool known = accounts_.check(name, secret);
  OPENSSL_cleanse(&secret[0], secret.size());
  if (!known) return unauthorized(accounts_.failureDelay(name));
  const auto created = sessions_.create(name);
  if (!created)
    return reply(errorAnswer(503, "SessionLimitExceeded",
                             "The session could not be created: too many sessions are open."));
  Reply r = reply(Answer{201, sessionJson(created->first), {}});
  r.answer.headers["X-Auth-Token"] = created->second;
  r.answer.headers["Location"] = std::string(kSessions) + "/" + created->first.id;
  return r;
}

Reply Service::deleteSession(const Caller& caller, const std::string& path) {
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
