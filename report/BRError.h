#pragma once
// The report engine's exception class.
#include "platform/qvexceptions.h"

class EBRError : public qv::Exception {
public:
    using qv::Exception::Exception;
};
