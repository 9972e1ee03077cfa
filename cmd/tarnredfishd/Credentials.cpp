#include "Credentials.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <strings.h>

#include <nlohmann/json.hpp>

namespace tarnredfish {

namespace {

void wipe(std::string& secret) {
  if (!secret.empty()) OPENSSL_cleanse(&secret[0], secret.size());
}

// The text of a Basic credential, or empty unless it is base64 in its one canonical form: the
// decoder alone reads a '=' anywhere as zero bits and skips white space, so that text of
// another meaning, or with NUL bytes, would pass.
std::string decodeBase64(const std::string& text) {
  if (text.empty() || text.size() % 4 != 0 || text.size() > 1024) return {};
  std::string out(text.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                                reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  const size_t padding = text.size() - 1 - text.find_last_not_of('=');
  if (n < 0 || padding > 2) {
    wipe(out);
    return {};
  }
  out.resize(static_cast<size_t>(n) - padding);
  std::string again(text.size() + 1, '\0');
  EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&again[0]),
                  reinterpret_cast<const unsigned char*>(out.data()), static_cast<int>(out.size()));
  again.resize(text.size());
  const bool canonical = again == text;
  wipe(again);
  if (!canonical) {
    wipe(out);
    out.clear();
  }
  return out;
}

}  // namespace

Credentials::~Credentials() { wipe(password); }

bool parseBasic(const std::string& authorization, Credentials& credentials) {
  // The scheme's name is case-insensitive in HTTP; one blank parts it from the credential.
  const std::string scheme = "Basic ";
  if (authorization.size() < scheme.size() ||
      strncasecmp(authorization.c_str(), scheme.c_str(), scheme.size()) != 0)
    return false;
  std::string decoded = decodeBase64(authorization.substr(scheme.size()));
  const size_t colon = decoded.find(':');
  const bool found = colon != std::string::npos;
  if (found) {
    credentials.user.assign(decoded, 0, colon);
    credentials.password.assign(decoded, colon + 1, std::string::npos);
  }
  wipe(decoded);
  return found;
}

LoginBody parseLogin(const std::string& body, Credentials& credentials) {
  const nlohmann::json document = nlohmann::json::parse(body, nullptr, false);
  if (document.is_discarded() || !document.is_object()) return LoginBody::kNotJson;
  const auto user = document.find("UserName");
  const auto password = document.find("Password");
  if (user == document.end() || !user->is_string() || password == document.end() ||
      !password->is_string())
    return LoginBody::kIncomplete;
  credentials.user = user->get_ref<const std::string&>();
  credentials.password = password->get_ref<const std::string&>();
  return LoginBody::kValid;
}

}  // namespace tarnredfish
