/*
 * Builds a self-signed server identity with OpenSSL and stores it as two PEM files. Both texts are
 * made in memory before the disk is touched, so a failure in the cryptography leaves no file
 * behind. OpenSSL failures become exceptions through one helper that adds the library's own error
 * text, while file errors carry the path and errno.
 */
#include "TlsIdentity.h"

#include <errno.h>
#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>

#include "tarn/Root.h"

namespace tarnredfish {

namespace {

constexpr long kValidSeconds = 10L * 365 * 24 * 3600;

// The free function is a template argument, so the deleter holds no state.
template <typename T, void (*Free)(T*)>
struct Freer {
  void operator()(T* p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY, EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Freer<X509, X509_free>>;
using Bio = std::unique_ptr<BIO, Freer<BIO, BIO_free_all>>;

[[noreturn]] void fail(const std::string& what) {
  char text[256] = "no detail";
  // Takes the oldest error in OpenSSL's queue; with the queue empty, the text stays "no detail".
  if (const unsigned long e = ERR_get_error()) ERR_error_string_n(e, text, sizeof text);
  throw std::runtime_error(what + ": " + text);
}

void addExtension(X509* cert, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // Subject and issuer are the same certificate because it signs itself.
  X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (!extension || !X509_add_ext(cert, extension, -1)) fail("adding a certificate extension");
  X509_EXTENSION_free(extension);
}

// Creates the file anew with the mode and writes the PEM text into it.
void writeNew(const std::string& path, mode_t mode, const std::string& pem) {
  // O_EXCL makes an existing file an error instead of overwriting it, and the mode applies from
  // the moment of creation, so the key isn't readable to others even briefly.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) throw std::runtime_error(path + ": " + strerror(errno));
  size_t done = 0;
  while (done < pem.size()) {
    const ssize_t n = write(fd, pem.data() + done, pem.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Saved first, because close and unlink may change errno.
      const int error = errno;
      close(fd);
      unlink(path.c_str());
      throw std::runtime_error(path + ": " + strerror(error));
    }
    done += static_cast<size_t>(n);
  }
  if (fsync(fd) != 0 || close(fd) != 0) {
    unlink(path.c_str());
    throw std::runtime_error(path + ": " + strerror(errno));
  }
}

template <typename Write>
std::string pemOf(Write write) {
  Bio bio(BIO_new(BIO_s_mem()));
  if (!bio || !write(bio.get())) fail("writing PEM");
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(size));
}

}  // namespace

TlsFiles defaultTlsFiles() {
  const std::string dir = tarn::rootPath("/etc/opt/VLMRTARN/redfish");
  return {dir + "/server.crt", dir + "/server.key"};
}

void makeSelfSigned(const TlsFiles& files, const std::string& hostName) {
  Key key(EVP_EC_gen("P-256"));
  if (!key) fail("making a key");
  Cert cert(X509_new());
  if (!cert) fail("making a certificate");
  unsigned char serial[16];
  if (RAND_bytes(serial, sizeof serial) != 1) fail("drawing a serial number");
  // Clears the top bit, so 0xFF becomes 0x7F: the serial then encodes as a positive number without
  // an extra leading zero byte.
  serial[0] &= 0x7F;
  BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
  if (!number || !BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get())))
    fail("setting the serial number");
  BN_free(number);
  // Versions count from zero, so 2 means X.509 v3, which extensions require.
  X509_set_version(cert.get(), 2);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), kValidSeconds);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(hostName.c_str()), -1, -1, 0);
  X509_set_issuer_name(cert.get(), name);
  const std::string altNames = "DNS:" + hostName + ",DNS:localhost,IP:127.0.0.1";
  addExtension(cert.get(), NID_subject_alt_name, altNames.c_str());
  addExtension(cert.get(), NID_basic_constraints, "critical,CA:FALSE");
  addExtension(cert.get(), NID_ext_key_usage, "serverAuth");
  if (!X509_sign(cert.get(), key.get(), EVP_sha256())) fail("signing the certificate");

  const std::string keyPem = pemOf([&](BIO* bio) {
    return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  });
  const std::string certPem = pemOf([&](BIO* bio) { return PEM_write_bio_X509(bio, cert.get()); });
  // Only the last directory level is made; its parent must exist already.
  const std::string dir = files.key.substr(0, files.key.rfind('/'));
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    throw std::runtime_error(dir + ": " + strerror(errno));
  writeNew(files.key, 0600, keyPem);
  try {
    writeNew(files.cert, 0600, certPem);
  } catch (...) {
    // Removes the key when the certificate can't be written, as a leftover key would stop the next
    // start from making a new pair.
    unlink(files.key.c_str());
    throw;
  }
}

}  // namespace tarnredfish
