/*
 * Sets platprop's locale and creates its application and work area, null when allocation fails.
 */
#pragma once

#include "framework/Application.h"

class platpropPseudoMain : public PseudoMain {
 public:
  platpropPseudoMain();
  ~platpropPseudoMain() override;
  void setUpI18N() override;
  Application* createApplicationObject() override;
  WorkArea* createWorkAreaObject() override;
};
