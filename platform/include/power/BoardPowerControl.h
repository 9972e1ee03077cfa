#pragma once
// Power control of a board of the chassis, named as the hardware access proxies name it: a
// component location number (0 slot 0, 1 slot 1, 2 expander, 3 CSB, ...) and a unit number.

class BoardPowerControl {
 public:
  BoardPowerControl(int location, int number);
  ~BoardPowerControl();
  BoardPowerControl(const BoardPowerControl&) = delete;
  BoardPowerControl& operator=(const BoardPowerControl&) = delete;

  // 0 with the board's power state in on (an empty position is a board that is off); EINVAL
  // for a position the chassis cannot have, EIO when the state could not be learnt.
  int isOn(bool& on);

 private:
  int location_;
  int number_;
};
