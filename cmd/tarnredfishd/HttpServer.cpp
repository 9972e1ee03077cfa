#include "HttpServer.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <optional>

namespace tarnredfish {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(tcp::socket socket, asio::ssl::context& tls, Service& service,
             const HttpLimits& limits, asio::thread_pool& workers)
      : stream_(std::move(socket), tls),
        delay_(stream_.get_executor()),
        service_(service),
        limits_(limits),
        workers_(workers) {}

  void start() {
    beast::get_lowest_layer(stream_).expires_after(limits_.handshake);
    stream_.async_handshake(asio::ssl::stream_base::server,
                            [self = shared_from_this()](beast::error_code ec) {
                              if (!ec) self->read();
                            });
  }

 private:
  void read() {
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(limits_.headerBytes));
    parser_->body_limit(limits_.bodyBytes);
    beast::get_lowest_layer(stream_).expires_after(limits_.request);
    http::async_read(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, size_t) { self->onRead(ec); });
  }

  void onRead(beast::error_code ec) {
    if (ec == http::error::end_of_stream) return shutdown();
    if (ec == http::error::body_limit || ec == http::error::header_limit)
      return answerError(413, "The request is larger than the service accepts.");
    if (ec.category() == beast::error_code(http::error::end_of_stream).category() ||
        ec == http::error::bad_method)
      return answerError(400, "The request is not valid HTTP.");
    if (ec) return;  // the client went, or took too long: the socket closes with this object
    const auto& message = parser_->get();
    Request request;
    request.method = std::string(message.method_string());
    request.target = std::string(message.target());
    request.authorization = std::string(message[http::field::authorization]);
    request.token = std::string(message["X-Auth-Token"]);
    request.body = message.body();
    keepAlive_ = message.keep_alive();
    // Answered on a worker; sent back on the connection's strand.
    asio::post(workers_, [self = shared_from_this(), request = std::move(request)] {
      Reply reply = self->service_.handle(request);
      asio::post(self->stream_.get_executor(),
                 [self, reply = std::move(reply)]() mutable { self->send(std::move(reply)); });
    });
  }

  void answerError(unsigned status, const std::string& text) {
    keepAlive_ = false;
    Reply reply;
    reply.answer = errorAnswer(status, status == 413 ? "GeneralError" : "MalformedRequest", text);
    send(std::move(reply));
  }

  void send(Reply reply) {
    response_ = {};
    response_.version(11);
    response_.result(reply.answer.status);
    response_.set(http::field::server, "tarnredfishd");
    response_.set("OData-Version", "4.0");
    response_.set(http::field::cache_control, "no-store");
    for (const auto& h : reply.answer.headers) response_.set(h.first, h.second);
    if (!reply.answer.body.is_null()) {
      response_.set(http::field::content_type, "application/json; charset=utf-8");
      response_.body() =
          reply.answer.body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    response_.keep_alive(keepAlive_);
    response_.prepare_payload();
    if (reply.head) response_.body().clear();
    if (reply.delay.count() == 0) return write();
    delay_.expires_after(reply.delay);
    delay_.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (!ec) self->write();
    });
  }

  void write() {
    beast::get_lowest_layer(stream_).expires_after(limits_.write);
    http::async_write(stream_, response_,
                      [self = shared_from_this()](beast::error_code ec, size_t) {
                        if (ec) return;
                        if (self->keepAlive_) return self->read();
                        self->shutdown();
                      });
  }

  void shutdown() {
    beast::get_lowest_layer(stream_).expires_after(limits_.handshake);
    stream_.async_shutdown([self = shared_from_this()](beast::error_code) {});
  }

  beast::ssl_stream<beast::tcp_stream> stream_;
  asio::steady_timer delay_;
  Service& service_;
  const HttpLimits& limits_;
  asio::thread_pool& workers_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  http::response<http::string_body> response_;
  bool keepAlive_ = true;
};

}  // namespace

HttpServer::HttpServer(asio::io_context& io, asio::ssl::context& tls, const tcp::endpoint& endpoint,
                       Service& service, HttpLimits limits)
    : io_(io),
      tls_(tls),
      acceptor_(io),
      service_(service),
      limits_(limits),
      workers_(limits.workers) {
  acceptor_.open(endpoint.protocol());
  acceptor_.set_option(asio::socket_base::reuse_address(true));
  acceptor_.bind(endpoint);
  acceptor_.listen(asio::socket_base::max_listen_connections);
  accept();
}

tcp::endpoint HttpServer::endpoint() const { return acceptor_.local_endpoint(); }

void HttpServer::accept() {
  acceptor_.async_accept(asio::make_strand(io_), [this](beast::error_code ec, tcp::socket socket) {
    if (!ec)
      std::make_shared<Connection>(std::move(socket), tls_, service_, limits_, workers_)->start();
    if (acceptor_.is_open()) accept();
  });
}

}  // namespace tarnredfish
