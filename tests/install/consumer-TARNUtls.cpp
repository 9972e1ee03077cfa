// A management program built against an installed tree, with nothing but pkg-config.
#include <stdio.h>
#include <tarn/TARNTimer.h>
#include <tarn/TSD.h>

#include <string>
#include <thread>

int main() {
  TSD<std::string> value;
  std::string init = "initial";
  value.setInitializer(&init);
  value = "main";
  std::string other;
  std::thread t([&] { other = value; });
  t.join();
  TARNTimer timer;
  if (timer.start(0, 0) != 0 || !timer.expired()) return 1;
  if (static_cast<std::string>(value) != "main" || other != "initial") return 2;
  printf("installed tree works\n");
  return 0;
}
