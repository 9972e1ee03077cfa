#pragma once
// Power control of the centerplane support boards (CSB 0 and 1).

class CSBPowerControl {
 public:
  explicit CSBPowerControl(int board);
  ~CSBPowerControl();
  CSBPowerControl(const CSBPowerControl&) = delete;
  CSBPowerControl& operator=(const CSBPowerControl&) = delete;

  // 0 with the board's power state in on; nonzero when the state could not be learnt.
  int isOn(bool& on);

 private:
  int board_;
};
