#include "load_generator/load_definition.h"
