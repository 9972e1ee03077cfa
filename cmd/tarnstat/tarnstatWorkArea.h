/*
 * Declares tarnstat's work area, which adds no state to its base.
 */
#pragma once

#include "framework/Application.h"

class tarnstatWorkArea : public WorkArea {
 public:
  explicit tarnstatWorkArea(const char* name);
  ~tarnstatWorkArea() override;
  int createWorkArea() override;
};
