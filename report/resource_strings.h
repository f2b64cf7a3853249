#pragma once
// The report engine's resource strings.

// Printer, page store and prepared-report file
inline constexpr const char* SBRNotReady = "BRPrinter not ready";
inline constexpr const char* SBRIllegalNewPage = "Illegal call to NewPage";
inline constexpr const char* SBRReadError = "Unexpected end of data";
inline constexpr const char* SBRWriteError = "Could not write the data (is the disk full?)";
inline constexpr const char* SBRSeekError = "Invalid position in the data";
inline constexpr const char* SBRFileOpenError = "Cannot open the file \"%s\": %s";
inline constexpr const char* SBRFileCreateError = "Cannot create the file \"%s\": %s";
inline constexpr const char* SBRTempFileError = "Cannot create a temporary file for the report pages: %s";
inline constexpr const char* SBRNotReportFile = "\"%s\" is not a prepared report file.";
inline constexpr const char* SBROldReportFile =
    "\"%s\" is a prepared report file of an older kind whose pages cannot be shown here.";
inline constexpr const char* SBRDamagedFile = "The prepared report file \"%s\" is damaged (page %d): %s";
inline constexpr const char* SBRBadPageLink = "broken page link";
inline constexpr const char* SBRBadPageNumber = "wrong page number";
inline constexpr const char* SBRBadPageSize = "impossible page size";
inline constexpr const char* SBRBadPageData = "the page is not in this program's format";
inline constexpr const char* SBRPdfPrinterName = "PDF file";

// Expression language and its function library. "%s" is filled with qv::Format.
inline constexpr const char* SBRExprErrorInExpression = "Error in expression : %s";
inline constexpr const char* SBRExprMissing = "Missing %s";
inline constexpr const char* SBRExprIllegalNumChar = "Illegal character in numeric contant ";
inline constexpr const char* SBRExprInvalidNot = "Invalid use of NOT";
inline constexpr const char* SBRExprUnknownFunction = "Unknown function : %s";
inline constexpr const char* SBRExprFieldUnknownType = "Field %s is of unknown type";
inline constexpr const char* SBRExprOperatorIncompatible = "Operator %s is not compatible with %s expressions";
inline constexpr const char* SBRExprCannot = "Cannot %s %s expressions";
inline constexpr const char* SBRExprDivideByZero = "Cannot divide by 0";
inline constexpr const char* SBRExprRecursive = "Recursive calls not allowed";
inline constexpr const char* SBRExprNotPrepared = "Evaluator not prepared";
inline constexpr const char* SBRExprEmpty = "Empty expression";
inline constexpr const char* SBRExprTooComplex = "Expression too deeply nested";
inline constexpr const char* SBRExprWrongArguments = "Wrong arguments for %s";
inline constexpr const char* SBRExprMissingArgument = "Missing argument for %s";
inline constexpr const char* SBRExprTooManyArguments = "Too many arguments";
inline constexpr const char* SBRExprConversionError = "Conversion error";
inline constexpr const char* SBRExprInvalidSqrt = "Invalid argument to SQRT function";
inline constexpr const char* SBRExprDivisionByZero = "Division by Zero";
inline constexpr const char* SBRExprUnknownType = "Unknown type";
inline constexpr const char* SBRExprInvalidFormat = "Invalid format or value specified";
inline constexpr const char* SBRExprVendor = "Quorvelstange report engine";

// Function categories as the expression builder lists them (index = digit - 1).
inline constexpr const char* SBRExprCategories[] = {
    "Date & time", "Math & trig", "Statistical", "Database", "Logical", "Information", "Other"};

// Band types (TBRBandType order): the display texts and the name stems of new bands.
inline constexpr const char* SBRBandTypeNames[] = {
    "Title", "Page Header", "Detail", "Page Footer", "Summary", "Group Header", "Group Footer",
    "Sub Detail", "Column Header", "Overlay", "Child"};
inline constexpr const char* SBRBandTypeComponentNames[] = {
    "TitleBand", "PageHeaderBand", "DetailBand", "PageFooterBand", "SummaryBand", "GroupHeaderBand",
    "GroupFooterBand", "SubDetailBand", "ColumnHeaderBand", "OverlayBand", "ChildBand"};

// Report controllers
inline constexpr const char* SBRControllerNoValue = "A controller has no value";

// Export filters
inline constexpr const char* SBRFilterDescription = "Abstract non-working export filter";
inline constexpr const char* SBRFilterName = "Abstract filter";
inline constexpr const char* SBRFilterVendor = SBRExprVendor;
inline constexpr const char* SBRBandReportFile = "Band report file";

// Report generation: the progress form ("%1" is the percentage)
inline constexpr const char* SBRProgressCaption = "Printing progress";
inline constexpr const char* SBRProgressCancel = "Cancel";
inline constexpr const char* SBRProgressCompleted = "%1%  Completed";
// Text printables: the caption of an expression printable without expression
inline constexpr const char* SBRNoExpression = "none";

// Shapes and pictures
inline constexpr const char* SBRNoPicture = "The field %s does not hold a picture that can be shown: %s";
inline constexpr const char* SBRUnknownPictureFormat = "not a BMP, PNG, JPEG or GIF picture";
