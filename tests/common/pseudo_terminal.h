#pragma once
// A pseudo-terminal whose tty end stands in for an adapter's tty while it lives.
#include <fcntl.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>

namespace qvtest {

class PseudoTerminal {
public:
    PseudoTerminal() : master_(::posix_openpt(O_RDWR | O_NOCTTY))
    {
        if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0)
            if (const char* name = ::ptsname(master_))
                tty_ = name;
    }
    ~PseudoTerminal()
    {
        if (master_ >= 0)
            ::close(master_);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;
    // Empty when no pseudo-terminal could be had.
    const std::string& Tty() const { return tty_; }

private:
    int master_;
    std::string tty_;
};

} // namespace qvtest
