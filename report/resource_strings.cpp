#include "report/resource_strings.h"
