#pragma once
// HTTPS over Boost.Beast: TLS, keep-alive, bounded headers and bodies (413), a deadline on
// every handshake, read and write, so that a slow or half-open client costs one socket for a
// while and nothing more, and a bound on the connections open at once. At the bound the
// server stops accepting until one ends: newcomers wait in the kernel's backlog, unanswered
// rather than refused, and those that hold a place lose it by the deadlines.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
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
  size_t connections = 64;  // open at once
};

class HttpServer {
 public:
  // Listens at once; throws boost::system::system_error when it cannot.
  HttpServer(boost::asio::io_context& io, boost::asio::ssl::context& tls,
             const boost::asio::ip::tcp::endpoint& endpoint, Service& service, HttpLimits limits);

  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  boost::asio::ip::tcp::endpoint endpoint() const;

  // The count of open connections, shared with them: the last may end after the server.
  struct Slots;

 private:
  // The next accept, or none while the connections are at the bound. With slots_->mutex held.
  void acceptOrWait();
  void onAccept(const boost::system::error_code& ec, boost::asio::ip::tcp::socket socket);

  boost::asio::io_context& io_;
  boost::asio::ssl::context& tls_;
  boost::asio::ip::tcp::acceptor acceptor_;
  Service& service_;
  const HttpLimits limits_;
  boost::asio::thread_pool workers_;
  const std::shared_ptr<Slots> slots_;
  boost::asio::steady_timer retry_;  // after a failed accept
  std::chrono::steady_clock::time_point warnedFull_;
  std::chrono::steady_clock::time_point warnedFailed_;
};

}  // namespace tarnredfish
