// Messages of the styled controls' exception classes.
#include "styled/errors.h"

#include "styled/resource_strings.h"

#include <QObject>

namespace {
QString OneInstMessage(int kind, const QString& className)
{
    // Kind 1 fills the already-one message with the class name twice. Any other kind gives the
    // class name, a colon and a carriage return, then the invalid-owner text.
    if (kind == 1)
        return StyFormatText(SStyAlreadyOneControl, {className, className});
    return className + QStringLiteral(":\r") + QString::fromUtf8(SStyInvalidOwner);
}
} // namespace

StyEOneInstError::StyEOneInstError(int kind, const QString& className)
    : qv::Exception(OneInstMessage(kind, className))
{
}

void StyAssignError(const QObject* source, const QObject* dest)
{
    // A null side is written as "nil" in the message. The function always throws.
    const QString from = source ? QString::fromLatin1(source->metaObject()->className()) : QStringLiteral("nil");
    const QString to = dest ? QString::fromLatin1(dest->metaObject()->className()) : QStringLiteral("nil");
    throw qv::EConvertError(StyFormatText(SStyAssignError, {from, to}));
}

EStyWrongPixelFormat::EStyWrongPixelFormat(const QString& role)
    : qv::Exception(StyFormatText(SStyWrongPixelFormat, {role}))
{
}
