#pragma once
// Hardware access proxy that tells whether a board's FRU SEEPROMs answer.

class FRUContainerProxy {
 public:
  FRUContainerProxy(unsigned objectId, const char* door);
  ~FRUContainerProxy();
  FRUContainerProxy(const FRUContainerProxy&) = delete;
  FRUContainerProxy& operator=(const FRUContainerProxy&) = delete;

  // location is a component location number (0 slot 0, 1 slot 1, 2 expander, 3 CSB, ...).
  // 0 with the answer in ready; nonzero when the question could not be answered.
  int areSeepromsReady(int location, int number, bool& ready);

 private:
  unsigned objectId_;
};
