#pragma once
// The report engine's exception class.
#include "platform/exceptions.h"

class EBRError : public qv::Exception {
public:
    using qv::Exception::Exception;
};
