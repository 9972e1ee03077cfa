/*
 * Overrides the framework's start-up hooks for tarnstat: locale set-up, application and work area
 * creation.
 */
#pragma once

#include "framework/Application.h"

class tarnstatPseudoMain : public PseudoMain {
 public:
  tarnstatPseudoMain();
  ~tarnstatPseudoMain() override;
  void setUpI18N() override;
  Application* createApplicationObject() override;
  WorkArea* createWorkAreaObject() override;
};
