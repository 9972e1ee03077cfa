#include "Credentials.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <nlohmann/json.hpp>

namespace tarnredfish {

namespace {

void wipe(std::string& secret) {
  if (!secret.empty()) OPENSSL_cleanse(&secret[0], secret.size());
}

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

}  // namespace

Credentials::~Credentials() { wipe(password); }

bool parseBasic(const std::string& authorization, Credentials& credentials) {
  const std::string scheme = "Basic ";
  if (authorization.compare(0, scheme.size(), scheme) != 0) return false;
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
