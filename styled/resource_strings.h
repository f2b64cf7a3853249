/*
 * Declares the library's user-visible texts as constexpr C strings, grouped by the part of the
 * library that raises or shows them, plus one helper that turns a text into a QString with its
 * placeholders filled. Texts without placeholders can be used as they stand. Those with "%s" or
 * "%d" go through StyFormatText with their arguments. Several texts contain non-ASCII characters,
 * so they are stored as UTF-8 and must be decoded as such.
 */
#pragma once
// The styled controls' resource strings: the library's own texts (string
// table ids 65143..65150, the last six are the about box's captions) and the
// class library texts its messages reuse. StyFormatText fills "%s" and "%d".
#include "platform/format.h"

// A text of this file with its "%s" and "%d" filled by qv::Format.
inline QString StyFormatText(const char* fmt, std::initializer_list<qv::FormatArg> args)
{
    // Decoding as UTF-8 rather than Latin-1 keeps characters such as ü, ö, © and ° intact. The
    // arguments are handed to qv::Format in the order given.
    return qv::Format(QString::fromUtf8(fmt), args);
}

// The library's string table
inline constexpr const char* SStyInvalidOwner = "Invalid owner (<>TForm) or second instance on a form"; // 65143
inline constexpr const char* SStyIntervalNotCompatible = "Interval not compatible with MinInterval property!"; // 65144
// Ends in a space, so any text appended to it stays separated from the word.
inline constexpr const char* SStyInfo = "Info ";                                // 65145
inline constexpr const char* SStyAvailableMemory = "Available Memory:";         // 65146
inline constexpr const char* SStySystemResources = "System Resources:";         // 65147
inline constexpr const char* SStyOrCompatible = "or compatible";                // 65148
inline constexpr const char* SStyPlatformCPU = "Platform, CPU:";                // 65149
inline constexpr const char* SStyFree = "free";                                 // 65150

// Component checks
inline constexpr const char* SStyInvalidOwnerOrList = "%s: Invalid Owner or List";
// Takes two strings: the first goes before the colon, the second inside the sentence. "\r" breaks
// the message onto a second line, as in the about box texts below.
inline constexpr const char* SStyAlreadyOneControl = "%s:\rAlready one %s control in this project!";
inline constexpr const char* SStyBadEncodedText = "Invalid encoded text: %s";

// Class library texts
inline constexpr const char* SStyListIndexError = "Listenindex überschreitet das Maximum (%d)";
inline constexpr const char* SStyOutOfTimers = "Nicht genügend Timer verfügbar";
inline constexpr const char* SStyUnknownUser = "(Unbekannt)";
inline constexpr const char* SStyAssignError = "%s kann nicht zu %s zugewiesen werden";

// Lists, containers, streams and compression
inline constexpr const char* SStyFOpenError = "Datei %s kann nicht geöffnet werden";
inline constexpr const char* SStyFCreateError = "Datei %s kann nicht erstellt werden";
inline constexpr const char* SStyReadError = "Stream-Lesefehler";
inline constexpr const char* SStyWriteError = "Stream-Schreibfehler";
inline constexpr const char* SStyInvalidBitmap = "Bitmap ist ungültig";
inline constexpr const char* SStyDamagedCompressed = "Damaged compressed data: %s";
inline constexpr const char* SStyBadBlockKind = "unknown block kind %d";
// Two ints: the offset first, then the count of bytes written so far.
inline constexpr const char* SStyCopyBeforeStart = "copy offset %d beyond the %d bytes written";
inline constexpr const char* SStyOutputTooLarge = "output beyond %d bytes";
inline constexpr const char* SStyItemBeyondBlock = "item beyond the end of the block";
inline constexpr const char* SStyBadBlockLength = "block length %d outside 0..%d";
inline constexpr const char* SStyBadStreamTotal = "total %d disagrees with the blocks";
inline constexpr const char* SStyBlockTooLarge = "block input of %d bytes above %d";
inline constexpr const char* SStyBlockBufferTooSmall = "block buffer of %d bytes below %d";
inline constexpr const char* SStyDamagedContainer = "Damaged container file %s: %s";
inline constexpr const char* SStyBadItemCount = "item count %d does not fit the file";
inline constexpr const char* SStyBadItemOffset = "item offset %d outside the file";
inline constexpr const char* SStyDamagedItem = "Damaged list item: %s";
inline constexpr const char* SStyBadObjectSize = "object size %d does not fit the data";
// Three ints in text order: the image count, then the two sides around "x".
inline constexpr const char* SStyBadImageListSize = "image list of %d images %d x %d";
// Four ints: the strip's actual size first, then the size that was expected.
inline constexpr const char* SStyBadStripSize = "image strip %d x %d where %d x %d was expected";
inline constexpr const char* SStyBeyondLimit = "%s beyond the limit of %d bytes";
// A file name, then a description of what grew too large, then the limit as an int.
inline constexpr const char* SStyBeyondLimitInFile = "File %s: %s beyond the limit of %d bytes";
// Has no placeholders, so it reads as a phrase rather than as a full message.
inline constexpr const char* SStyItemsOfOneRead = "items of one read";
inline constexpr const char* SStyTooManyItems = "item count %d beyond the limit of %d items";

// Image lists, fills and bitmap effects
inline constexpr const char* SStyInvalidImageSize = "Ungültige Bildgröße";
// One string, placed before the word "bitmap".
inline constexpr const char* SStyWrongPixelFormat = "Wrong PixelFormat in %s bitmap!";

// The about box
inline constexpr const char* SStyVersionPrefix = "Version ";
// Starts with "\r", so it opens a new line after the text it follows. The © survives only through
// UTF-8 decoding.
inline constexpr const char* SStyCopyrightBy = "\rCopyright © by ";
inline constexpr const char* SStyTwoLines = "%s\r%s";
// Two ints and then a string, in that order, split over two lines.
inline constexpr const char* SStyMemoryAndResources = "%d KB\r%d%% %s";
// Same layout as the line above, with "x" after the second number instead of a percent sign.
inline constexpr const char* SStyMemoryAndProcessors = "%d KB\r%dx %s";
inline constexpr const char* SStyEllipsis = "...";
inline constexpr const char* SStyTitleSeparator = "#"; // the plain box: title before it, name after it
inline constexpr const char* SStyOK = "OK";
inline constexpr const char* SStyAboutFontName = "MS Sans Serif";
inline constexpr const char* SStyAboutNameFontName = "Arial";
