#pragma once
// HTTPS over Boost.Beast: TLS, keep-alive, bounded headers and bodies (413), a deadline on
// every handshake, read and write, so that a slow or half-open client costs one socket for a
// while and nothing more.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <chrono>
#include <memory>

#include "Service.h"

namespace tarnredfish {

struct HttpLimits {
  size_t headerBytes = 16 * 1024;
  size_t bodyBytes = 64 * 1024;
  std::chrono::seconds handshake{10};
  std::chrono::seconds request{30};  // to read one request, the idle time of a kept connection too
  std::chrono::seconds write{30};
  // Threads that answer requests (a PAM check, a reading of the chassis), so that those that
  // carry the connections never wait for one.
  unsigned workers = 4;
};

class HttpServer {
 public:
  // Listens at once; throws boost::system::system_error when it cannot.
  HttpServer(boost::asio::io_context& io, boost::asio::ssl::context& tls,
             const boost::asio::ip::tcp::endpoint& endpoint, Service& service, HttpLimits limits);

  boost::asio::ip::tcp::endpoint endpoint() const;

 private:
  void accept();

  boost::asio::io_context& io_;
  boost::asio::ssl::context& tls_;
  boost::asio::ip::tcp::acceptor acceptor_;
  Service& service_;
  const HttpLimits limits_;
  boost::asio::thread_pool workers_;
};

}  // namespace tarnredfish
