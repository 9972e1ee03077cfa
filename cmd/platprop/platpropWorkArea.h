/*
 * Declares platprop's work area, which adds no state to its base.
 */
#pragma once

#include "framework/Application.h"

class platpropWorkArea : public WorkArea {
 public:
  explicit platpropWorkArea(const char* name);
  ~platpropWorkArea() override;
  int createWorkArea() override;
};
