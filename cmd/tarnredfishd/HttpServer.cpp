/*
 * Accepts TLS connections and serves HTTP on them, with a cap on how many are open at once. A
 * connection runs as a chain of asynchronous steps on its own strand: handshake, read, the
 * service's answer on a worker thread, an optional delay, write, then the next read or the TLS
 * shutdown. Each pending step holds a shared pointer to the connection, which is destroyed once no
 * step is left. The count of open connections is shared with the server: at the limit accepting
 * stops, and the connection whose end frees a slot starts it again.
 */
#include "HttpServer.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <optional>

#include "framework/Log.h"

namespace tarnredfish {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// Owned jointly by the server and its connections, so a connection destroyed after the server can
// still give back its slot.
struct HttpServer::Slots {
  void take() {
    std::lock_guard<std::mutex> lock(mutex);
    ++open;
  }
  // Clearing full before accepting again keeps a second accept from being started. With a limit of
  // 2 and both in use, the first connection to end brings open to 1 and accepts; if the other ends
  // next, it finds full false and only counts down.
  void release() {
    std::lock_guard<std::mutex> lock(mutex);
    --open;
    if (full && server) {
      full = false;
      server->acceptOrWait();
    }
  }

  std::mutex mutex;  // also keeps the server's accepts one at a time
  size_t open = 0;
  bool full = false;             // no accept is pending: the server waits for a connection to end
  HttpServer* server = nullptr;  // none once it is gone
};

namespace {

// How long a failed accept (out of descriptors, say) waits before the next.
constexpr std::chrono::milliseconds kAcceptRetry{100};
// A condition the log is told of at most this often, however often it recurs.
constexpr std::chrono::minutes kWarnEvery{1};

// A default time point means nothing has been logged yet, so the first occurrence is reported.
// Callers hold the slots' mutex, which also protects last.
bool warnNow(std::chrono::steady_clock::time_point& last) {
  const auto now = std::chrono::steady_clock::now();
  if (last != std::chrono::steady_clock::time_point() && now - last < kWarnEvery) return false;
  last = now;
  return true;
}

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(tcp::socket socket, asio::ssl::context& tls, Service& service,
             const HttpLimits& limits, asio::thread_pool& workers,
             std::shared_ptr<HttpServer::Slots> slots)
      : stream_(std::move(socket), tls),
        delay_(stream_.get_executor()),
        service_(service),
        limits_(limits),
        workers_(workers),
        slots_(std::move(slots)) {
    // Counted during construction, so that onAccept() already sees this connection when it checks
    // the limit for the next accept.
    slots_->take();
  }
  ~Connection() { slots_->release(); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void start() {
    beast::get_lowest_layer(stream_).expires_after(limits_.handshake);
    stream_.async_handshake(asio::ssl::stream_base::server,
                            [self = shared_from_this()](beast::error_code ec) {
                              if (!ec) self->read();
                            });
  }

 private:
  void read() {
    // A parser handles one message, so each request on a kept-alive connection gets a new one.
    // buffer_ is kept, because it may already hold the start of the next request.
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
    // Comparing categories catches the HTTP parser's remaining errors, while socket errors and
    // timeouts belong to other categories and fall through to the silent return.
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
      // The worker thread may block here without holding up the io_context. The next read starts
      // only after the reply is written, so a connection has at most one request with the workers.
      Reply reply = self->service_.handle(request);
      asio::post(self->stream_.get_executor(),
                 [self, reply = std::move(reply)]() mutable { self->send(std::move(reply)); });
    });
  }

  void answerError(unsigned status, const std::string& text) {
    // After a failed parse the start of the next request in the stream is unknown, so the
    // connection ends once the error is written.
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
    // Content-Length is set from the body as it stands here, and a HEAD reply drops the body only
    // afterwards: an answer of 120 bytes still announces 120 but sends none.
    response_.prepare_payload();
    if (reply.head) response_.body().clear();
    if (reply.delay.count() == 0) return write();
    // The timer holds back the reply without occupying a worker, though the connection keeps its
    // slot meanwhile.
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
    // The empty handler exists for its captured pointer: it keeps the stream alive until the TLS
    // shutdown finishes or times out, after which the connection can be destroyed.
    stream_.async_shutdown([self = shared_from_this()](beast::error_code) {});
  }

  beast::ssl_stream<beast::tcp_stream> stream_;
  asio::steady_timer delay_;
  Service& service_;
  const HttpLimits& limits_;
  asio::thread_pool& workers_;
  const std::shared_ptr<HttpServer::Slots> slots_;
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
      workers_(limits.workers),
      slots_(std::make_shared<Slots>()),
      retry_(io) {
  acceptor_.open(endpoint.protocol());
  acceptor_.set_option(asio::socket_base::reuse_address(true));
  acceptor_.bind(endpoint);
  acceptor_.listen(asio::socket_base::max_listen_connections);
  // acceptOrWait() expects this mutex to be held, here as everywhere else.
  std::lock_guard<std::mutex> lock(slots_->mutex);
  slots_->server = this;
  acceptOrWait();
}

HttpServer::~HttpServer() {
  std::lock_guard<std::mutex> lock(slots_->mutex);
  // Cleared under the lock, so that a later release() no longer calls into the destroyed server.
  slots_->server = nullptr;
}

// When the server was given port 0, this tells the port the system chose.
tcp::endpoint HttpServer::endpoint() const { return acceptor_.local_endpoint(); }

// Called with the slots' mutex held. On an open acceptor it either leaves one accept pending or
// sets full, which hands the restart to release().
void HttpServer::acceptOrWait() {
  if (!acceptor_.is_open()) return;
  if (slots_->open >= limits_.connections) {
    slots_->full = true;
    if (warnNow(warnedFull_))
      TARN_LOG(3, "%zu connections are open, the most allowed: new ones wait to be accepted",
               slots_->open);
    return;
  }
  acceptor_.async_accept(
      asio::make_strand(io_),
      [this](const beast::error_code& ec, tcp::socket socket) { onAccept(ec, std::move(socket)); });
}

void HttpServer::onAccept(const beast::error_code& ec, tcp::socket socket) {
  // Outside the count's lock: a connection that ended at once would take it to release itself.
  if (!ec)
    std::make_shared<Connection>(std::move(socket), tls_, service_, limits_, workers_, slots_)
        ->start();
  std::lock_guard<std::mutex> lock(slots_->mutex);
  if (ec == asio::error::operation_aborted) return;
  if (!ec) return acceptOrWait();
  if (warnNow(warnedFailed_))
    TARN_LOG(3, "accepting a connection failed: %s", ec.message().c_str());
  // Waiting avoids a busy loop while the cause of the failure lasts; no accept is pending until
  // the timer fires.
  retry_.expires_after(kAcceptRetry);
  retry_.async_wait([this](const beast::error_code& waited) {
    if (waited) return;
    std::lock_guard<std::mutex> guard(slots_->mutex);
    acceptOrWait();
  });
}

}  // namespace tarnredfish
