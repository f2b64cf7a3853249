#pragma once
// The exception classes the program's units raise. Every failure carries its
// message text; EAbort is the silent one the event-loop boundary drops.
#include <QString>
#include <exception>
#include <string>

namespace qv {

class Exception : public std::exception {
public:
    explicit Exception(QString message) : msg_(std::move(message)), utf8_(msg_.toStdString()) {}
    const QString& Message() const { return msg_; }
    const char* what() const noexcept override { return utf8_.c_str(); }

private:
    QString msg_;
    std::string utf8_;
};

class EAbort : public Exception {
public:
    EAbort() : Exception(QStringLiteral("Operation aborted")) {}
};

// Raise the silent abort.
[[noreturn]] inline void Abort() { throw EAbort(); }

// Text-to-number conversion failures ("'%s' ist kein gültiger Integerwert").
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

} // namespace qv
