#pragma once
// One opening of the FRU data source, closed when the guard goes, unless it was handed on with
// release(). Openings are counted by the library, so every guard closes exactly the one it
// holds.

namespace tarn {

class FRUDataSourceGuard {
 public:
  // How the opening is closed: through closePLIX (retried, a failure also reported on standard
  // error), or by one quiet call, for an owner that closes in its destructor.
  enum class Closing { retried, once };

  // Holds no opening.
  FRUDataSourceGuard() = default;
  // Takes charge of an opening already made (by fru_open_data_source or initFru).
  static FRUDataSourceGuard adopt(Closing closing = Closing::retried);
  ~FRUDataSourceGuard() { reset(); }
  FRUDataSourceGuard(FRUDataSourceGuard&& other) noexcept
      : holds_(other.holds_), closing_(other.closing_) {
    other.holds_ = false;
  }
  FRUDataSourceGuard& operator=(FRUDataSourceGuard&& other) noexcept;
  FRUDataSourceGuard(const FRUDataSourceGuard&) = delete;
  FRUDataSourceGuard& operator=(const FRUDataSourceGuard&) = delete;

  bool holds() const { return holds_; }
  // Gives the opening up without closing it: someone else closes it now.
  void release() { holds_ = false; }
  // Closes the opening held, if any.
  void reset();

 private:
  bool holds_ = false;
  Closing closing_ = Closing::retried;
};

}  // namespace tarn
