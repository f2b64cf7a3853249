/*
 * Holds the report engine's user-facing message texts as compile-time constants for every file
 * that includes this header. Being inline constexpr, each has one definition across translation
 * units. Several are printf-style formats: the caller must supply their placeholders in the order
 * they appear.
 */
#pragma once
// The report engine's resource strings.

// Printer, page store and prepared-report file
inline constexpr const char* SBRNotReady = "BRPrinter not ready";
inline constexpr const char* SBRIllegalNewPage = "Illegal call to NewPage";
inline constexpr const char* SBRReadError = "Unexpected end of data";
inline constexpr const char* SBRWriteError = "Could not write the data (is the disk full?)";
inline constexpr const char* SBRSeekError = "Invalid position in the data";
// Two string placeholders, in order: the file name, then the text of the cause.
inline constexpr const char* SBRFileOpenError = "Cannot open the file \"%s\": %s";
inline constexpr const char* SBRFileCreateError = "Cannot create the file \"%s\": %s";
inline constexpr const char* SBRTempFileError = "Cannot create a temporary file for the report pages: %s";
inline constexpr const char* SBRNotReportFile = "\"%s\" is not a prepared report file.";
inline constexpr const char* SBROldReportFile =
    "\"%s\" is a prepared report file of an older kind whose pages cannot be shown here.";
// Placeholders in order: the file name as a string, the page number as an int, then a string.
inline constexpr const char* SBRDamagedFile = "The prepared report file \"%s\" is damaged (page %d): %s";
inline constexpr const char* SBRBadPageLink = "broken page link";
inline constexpr const char* SBRBadPageNumber = "wrong page number";
inline constexpr const char* SBRBadPageSize = "impossible page size";
inline constexpr const char* SBRBadPageData = "the page is not in this program's format";
inline constexpr const char* SBRPdfPrinterName = "PDF file";
