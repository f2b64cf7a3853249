#pragma once
// The styled controls' exception classes. Plain failures raise qv::Exception;
// these name the kinds a caller may want to tell apart.
#include "platform/exceptions.h"

class QObject;

// A limited resource is used up (all pooled timer slots taken).
class EOutOfResources : public qv::Exception {
public:
    using qv::Exception::Exception;
};

// An operation on an object that is not set up for it (a timer item without its pool).
class EInvalidOperation : public qv::Exception {
public:
    using qv::Exception::Exception;
};

// A component that may exist only once per form, or only on a form, was placed wrongly.
class StyEOneInstError : public qv::Exception {
public:
    // kind 0: wrong owner or second instance; kind 1: already one of the class.
    StyEOneInstError(int kind, const QString& className);
};

// Raises the class library's assignment error: `source` (may be null) cannot
// be copied into `dest`.
[[noreturn]] void StyAssignError(const QObject* source, const QObject* dest);

// A stream or file could not be opened, read or written.
class EStreamError : public qv::Exception {
public:
    using qv::Exception::Exception;
};

// A file could not be opened for reading ("Datei %s kann nicht geöffnet werden").
class EFOpenError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

// A file could not be created.
class EFCreateError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

// The data ended before everything expected was read.
class EReadError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

class EWriteError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

// Stored bytes that our writers cannot have made: a damaged compressed block
// or block stream, container file or list item.
class EStyDamagedData : public EStreamError {
public:
    using EStreamError::EStreamError;
};

// Bytes that are no RIFF WAVE sound.
class EInvalidWave : public qv::Exception {
public:
    using qv::Exception::Exception;
};

// Bytes that are no bitmap, or a bitmap that is missing ("Bitmap ist ungültig").
class EInvalidGraphic : public qv::Exception {
public:
    using qv::Exception::Exception;
};

// An image of the wrong size or kind for an image list ("Ungültige Bildgröße").
class EInvalidGraphicOperation : public qv::Exception {
public:
    using qv::Exception::Exception;
};

// A bitmap given to a 24-bit operation is not 24-bit (Format_RGB888); the
// message names the bitmap's role ("Wrong PixelFormat in Source 1 bitmap!").
class EStyWrongPixelFormat : public qv::Exception {
public:
    explicit EStyWrongPixelFormat(const QString& role);
};
