// tarnredfishd: the chassis's health, history and manufacturing records as a read-only Redfish
// service over HTTPS.

#include <errno.h>
#include <getopt.h>
#include <openssl/rand.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/ssl/context.hpp>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ChassisReading.h"
#include "HttpServer.h"
#include "PamAuthenticator.h"
#include "Resources.h"
#include "Service.h"
#include "SessionStore.h"
#include "TlsIdentity.h"
#include "framework/Log.h"
#include "framework/ProgramTag.h"
#include "tarn/Root.h"

namespace {

using namespace tarnredfish;
namespace asio = boost::asio;

struct Options {
  // Loopback by default, so other machines reach the service only when --listen names another
  // address.
  std::string listen = "127.0.0.1:8443";
  // Both paths stay empty unless the options give them; loadIdentity then fills in the default
  // pair.
  TlsFiles tls;
  unsigned sessionTimeout = 1800;
  unsigned threads = 4;
  unsigned maxConnections = 64;
  std::string pamDir;
};

constexpr const char kUsage[] =
    "Usage: tarnredfishd [OPTION]...\n"
    "Serve the chassis's health, history and manufacturing records as a read-only Redfish\n"
    "service over HTTPS, for the system controller under TARN_ROOT (default /).\n"
    "\n"
    "  --listen ADDR:PORT        address to listen on (default 127.0.0.1:8443)\n"
    "  --cert FILE               the server's certificate chain (PEM)\n"
    "  --key FILE                its private key (PEM)\n"
    "  --session-timeout SECONDS idle time after which a session ends, 30 to 86400\n"
    "                            (default 1800)\n"
    "  --threads N               threads carrying connections, and as many answering\n"
    "                            requests (default 4)\n"
    "  --max-connections N       connections open at once, 1 to 1000; further clients wait\n"
    "                            until one ends (default 64)\n"
    "  --pam-dir DIR             directory of the PAM service file tarnredfishd\n"
    "                            (default the system's)\n"
    "  --help                    show this help and exit\n";

[[noreturn]] void misuse(const std::string& why) {
  fprintf(stderr, "tarnredfishd: %s\nTry 'tarnredfishd --help' for more information.\n",
          why.c_str());
  exit(2);
}

// Accepts a whole decimal number within the bounds, both ends included, and otherwise ends the
// program through misuse. "30s" fails on the text left over, an empty string on having no digits,
// and "-1" because strtoul wraps it to a huge value above the upper bound.
unsigned number(const char* text, const char* option, unsigned low, unsigned high) {
  char* end = nullptr;
  // strtoul reports overflow only through errno, so an older value must be cleared first.
  errno = 0;
  const unsigned long value = strtoul(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < low || value > high)
    misuse(std::string("invalid value for ") + option + ": '" + text + "'");
  return static_cast<unsigned>(value);
}

Options parse(int argc, char** argv) {
  static const option kOptions[] = {{"listen", required_argument, nullptr, 'l'},
                                    {"cert", required_argument, nullptr, 'c'},
                                    {"key", required_argument, nullptr, 'k'},
                                    {"session-timeout", required_argument, nullptr, 's'},
                                    {"threads", required_argument, nullptr, 't'},
                                    {"max-connections", required_argument, nullptr, 'm'},
                                    {"pam-dir", required_argument, nullptr, 'p'},
                                    {"help", no_argument, nullptr, 'h'},
                                    {nullptr, 0, nullptr, 0}};
  Options o;
  // The empty short option string leaves only the long forms; the letters are just the values the
  // table returns for the switch.
  for (int c; (c = getopt_long(argc, argv, "", kOptions, nullptr)) != -1;) {
    switch (c) {
      case 'l':
        o.listen = optarg;
        break;
      case 'c':
        o.tls.cert = optarg;
        break;
      case 'k':
        o.tls.key = optarg;
        break;
      case 's':
        o.sessionTimeout = number(optarg, "--session-timeout", 30, 86400);
        break;
      case 't':
        o.threads = number(optarg, "--threads", 1, 64);
        break;
      case 'm':
        o.maxConnections = number(optarg, "--max-connections", 1, 1000);
        break;
      case 'p':
        o.pamDir = optarg;
        break;
      case 'h':
        fputs(kUsage, stdout);
        exit(0);
      default:
        misuse("unknown option");
    }
  }
  if (optind < argc) misuse(std::string("unexpected argument '") + argv[optind] + "'");
  // Both given or both absent passes; one alone would pair a file of the user's with nothing.
  if (o.tls.cert.empty() != o.tls.key.empty()) misuse("--cert and --key go together");
  return o;
}

// Splits at the last colon because IPv6 addresses contain colons themselves: "[::1]:8443" gives
// "[::1]", whose brackets are then dropped, and port 8443. Only numeric addresses pass, as no name
// is resolved.
asio::ip::tcp::endpoint endpointOf(const std::string& text) {
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) misuse("--listen takes ADDR:PORT");
  std::string address = text.substr(0, colon);
  if (address.size() > 2 && address.front() == '[' && address.back() == ']')
    address = address.substr(1, address.size() - 2);
  boost::system::error_code ec;
  const asio::ip::address ip = asio::ip::make_address(address, ec);
  if (ec) misuse("not an IP address: '" + address + "'");
  // Port 0 is allowed and lets the system choose a free port; main prints the one actually bound.
  return {ip, static_cast<unsigned short>(number(text.c_str() + colon + 1, "--listen", 0, 65535))};
}

// The service root's UUID: drawn on first start and kept with the root, so that it stays.
std::string serviceUuid() {
  const std::string dir = tarn::rootPath("/etc/opt/VLMRTARN/redfish");
  const std::string path = dir + "/uuid";
  std::string uuid;
  // A UUID is 32 hex digits and 4 hyphens, hence 36. A missing file or a text of another length
  // leads to a new one being drawn.
  if (std::ifstream(path) >> uuid && uuid.size() == 36) return uuid;
  unsigned char b[16];
  if (RAND_bytes(b, sizeof b) != 1) throw std::runtime_error("no random bytes for the UUID");
  // Sets the version bits to 4, for a random UUID: 0xAB becomes 0x4B.
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  // Sets the top two bits to binary 10, the standard variant: 0xFF becomes 0xBF.
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  char text[37];
  snprintf(text, sizeof text,
           "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1], b[2],
           b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    throw std::runtime_error(dir + ": " + strerror(errno));
  // Written under another name and renamed, so that a failed write doesn't leave a partial UUID
  // under the final name.
  const std::string temporary = path + ".new";
  {
    // The inner block closes the stream before the rename.
    std::ofstream out(temporary, std::ios::trunc);
    out << text << "\n";
    // The text may still sit in the stream's buffer, so a full disk can show up only at this
    // flush.
    if (!out.flush()) throw std::runtime_error(temporary + ": cannot be written");
  }
  if (rename(temporary.c_str(), path.c_str()) != 0)
    throw std::runtime_error(path + ": " + strerror(errno));
  return text;
}

// Completes the options with the default paths when none were given, then loads the pair into the
// context. Loading throws if a file is missing or unreadable, which main reports as a failed
// start.
void loadIdentity(asio::ssl::context& tls, Options& o) {
  if (o.tls.cert.empty()) {
    o.tls = defaultTlsFiles();
    // A new pair is made only when both files are absent. If just one exists it is left untouched,
    // and loading fails below on the missing other.
    if (access(o.tls.cert.c_str(), F_OK) != 0 && access(o.tls.key.c_str(), F_OK) != 0) {
      char host[256] = "localhost";
      // The last byte is held back so that a cut-off name still ends in a null.
      gethostname(host, sizeof host - 1);
      makeSelfSigned(o.tls, host);
      TARN_LOG(2, "made a self-signed certificate %s", o.tls.cert.c_str());
    }
  }
  // Turns off everything older than TLS 1.2.
  tls.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                  asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                  asio::ssl::context::no_tlsv1_1 | asio::ssl::context::single_dh_use);
  // The certificate goes in before the key, so that OpenSSL can check that the key belongs to it.
  tls.use_certificate_chain_file(o.tls.cert);
  tls.use_private_key_file(o.tls.key, asio::ssl::context::pem);
}

}  // namespace

// Options and address are checked first, so wrong usage exits with 2 before anything is created;
// later failures return 1. The objects inside the try block refer to those declared before them,
// and destruction in reverse order takes the server down before what it uses. Keep that order when
// adding one.
int main(int argc, char** argv) {
  setProgramTag("tarnredfishd");
  Options o = parse(argc, argv);
  const asio::ip::tcp::endpoint endpoint = endpointOf(o.listen);
  std::string missing;
  if (const int error = tarn::checkRoot(missing)) {
    fprintf(stderr, "tarnredfishd: %s: %s\n", missing.c_str(), strerror(error));
    return 1;
  }
  try {
    asio::io_context io(static_cast<int>(o.threads));
    asio::ssl::context tls(asio::ssl::context::tls_server);
    loadIdentity(tls, o);
    ChassisReader chassis(std::chrono::milliseconds(1000));
    SessionStore sessions(std::chrono::seconds(o.sessionTimeout), 1024);
    PamAuthenticator accounts("tarnredfishd", o.pamDir);
    Resources resources(chassis, sessions, serviceUuid());
    Service service(resources, sessions, accounts);
    HttpLimits limits;
    limits.workers = o.threads;
    limits.connections = o.maxConnections;
    HttpServer server(io, tls, endpoint, service, limits);
    asio::signal_set stop(io, SIGTERM, SIGINT);
    // Stopping the context makes run return in all the threads, which is what lets main go on to
    // the joins.
    stop.async_wait([&](const boost::system::error_code&, int) { io.stop(); });
    const auto bound = server.endpoint();
    printf("tarnredfishd: listening on %s:%u\n", bound.address().to_string().c_str(),
           static_cast<unsigned>(bound.port()));
    // Output to a pipe or file is buffered, so without the flush a program waiting for this line
    // might not see it.
    fflush(stdout);
    TARN_LOG(2, "listening on %s:%u", bound.address().to_string().c_str(),
             static_cast<unsigned>(bound.port()));
    std::vector<std::thread> threads;
    // Starts at 1 because the main thread runs the context too: with 4 threads, 3 are started
    // here.
    for (unsigned i = 1; i < o.threads; ++i) threads.emplace_back([&] { io.run(); });
    io.run();
    // The threads use the context and the server, so they must end before those are destroyed.
    for (std::thread& t : threads) t.join();
  } catch (const std::exception& e) {
    fprintf(stderr, "tarnredfishd: %s\n", e.what());
    TARN_LOG(4, "%s", e.what());
    return 1;
  }
  return 0;
}
