#pragma once
// One opening of the FRU data source, closed through closePLIX when the guard goes, unless it
// was handed on with release(). Openings are counted by the library, so every guard closes
// exactly the one it holds.

namespace tarn {

class FRUDataSourceGuard {
 public:
  // Holds no opening.
  FRUDataSourceGuard() = default;
  // Takes charge of an opening already made (by fru_open_data_source or initFru).
  static FRUDataSourceGuard adopt();
  ~FRUDataSourceGuard() { reset(); }
  FRUDataSourceGuard(FRUDataSourceGuard&& other) noexcept : holds_(other.holds_) {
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
};

}  // namespace tarn
