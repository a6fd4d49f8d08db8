#include "navigation/scene.h"

#include "configuration/box.h"
  #  include "actions/iaction.h"
