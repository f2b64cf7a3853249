#include "report/BRConsts.h"
