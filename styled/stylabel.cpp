#include "styled/stylabel.h"
