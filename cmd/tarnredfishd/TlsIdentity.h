#pragma once
// The service's certificate and key: the files given, or the pair under
// etc/opt/VLMRTARN/redfish/ of the root, made self-signed on first start when there is none.

#include <string>

namespace tarnredfish {

struct TlsFiles {
  std::string cert;
  std::string key;
};

// The default pair's paths under the root.
TlsFiles defaultTlsFiles();
// Makes a self-signed certificate (P-256 key, ten years) for the host name and writes the key
// (mode 0600) and then the certificate, each created anew. Throws std::runtime_error.
void makeSelfSigned(const TlsFiles& files, const std::string& hostName);

}  // namespace tarnredfish
