/*
 * Holds the report engine's user-visible texts as UTF-8 string constants, grouped by the part of
 * the engine that shows them. It also declares a helper that turns one of them into a QString and
 * two functions that describe system and file errors. Texts with %s or %d are printf-style
 * patterns, while the progress text uses Qt's %1 marker, so each must be filled by the matching
 * kind of formatter. The indexed arrays follow an enumeration or a digit scheme and must keep
 * their order and length.
 */
#pragma once
// The report engine's resource strings.
#include <QString>

// Only declared, so this header need not include QFile; callers of BRFileErrorText include it
// themselves.
class QFileDevice;

// A resource string as the widgets show it.
inline QString BRText(const char* s)
{
    // The constants here are plain ASCII, so decoding them as UTF-8 gives the same characters, and
    // any non-ASCII text would still decode correctly.
    return QString::fromUtf8(s);
}

// The reason behind a system error number, in English whatever the
// program's language (the file errors of the engine's messages).
QString BRSystemErrorText(int errnum);
// Why `file` could not be opened, just after its open failed.
QString BRFileErrorText(const QFileDevice& file);

// Printer, page store and prepared-report file
inline constexpr const char* SBRNotReady = "BRPrinter not ready";
inline constexpr const char* SBRIllegalNewPage = "Illegal call to NewPage";
inline constexpr const char* SBRReadError = "Unexpected end of data";
inline constexpr const char* SBRWriteError = "The data could not be written (is the disk full?)";
inline constexpr const char* SBRSeekError = "Invalid position in the data";
// Takes two %s in order: the file name, then the reason, such as the lowercase text
// BRFileErrorText gives, which reads on after the colon.
inline constexpr const char* SBRFileOpenError = "The file \"%s\" cannot be opened: %s";
inline constexpr const char* SBRFileCreateError = "The file \"%s\" cannot be created: %s";
// Written in lowercase with no full stop, so it has the same form as the system error texts and
// reads as a reason after a colon.
inline constexpr const char* SBRNotRegularFile = "it is not a regular file";
// Its %s is the reason only; the file name does not appear in this message.
inline constexpr const char* SBRTempFileError = "No temporary file can be made for the report's pages: %s";
// The %s is the file name, which the pattern already puts inside quotes.
inline constexpr const char* SBRNotReportFile = "\"%s\" is not a prepared report file.";
inline constexpr const char* SBROldReportFile =
    "\"%s\" is a prepared report file of an older kind whose pages cannot be shown here.";
// Takes three slots in order: file name (%s), page number (%d) and reason (%s); the lowercase page
// texts below have the form of that reason.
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
// Takes two %s in order: the operator first, then the kind of expression it was applied to.
inline constexpr const char* SBRExprOperatorIncompatible = "Operator %s is not compatible with %s expressions";
// Takes two %s in order: an action, then a kind of expression, giving a sentence of the form
// "Cannot X Y expressions".
inline constexpr const char* SBRExprCannot = "Cannot %s %s expressions";
// SBRExprDivisionByZero is a second, separate text for division by zero; changing one leaves the
// other as it is.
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
// SBRFilterVendor points at this same constant, so the filter vendor text always matches this one.
inline constexpr const char* SBRExprVendor = "Quorvelstange report engine";

// Function categories as the expression builder lists them (index = digit - 1).
inline constexpr const char* SBRExprCategories[] = {
    "Date & time", "Math & trig", "Statistical", "Database", "Logical", "Information", "Other"};

// Band types (TBRBandType order): the display texts and the name stems of new bands.
inline constexpr const char* SBRBandTypeNames[] = {
    "Title", "Page Header", "Detail", "Page Footer", "Summary", "Group Header", "Group Footer",
    "Sub Detail", "Column Header", "Overlay", "Child"};
// Runs parallel to SBRBandTypeNames: the same index gives the display text and the name stem, so
// index 2 gives "Detail" and "DetailBand". Both arrays hold eleven entries and must change
// together.
inline constexpr const char* SBRBandTypeComponentNames[] = {
    "TitleBand", "PageHeaderBand", "DetailBand", "PageFooterBand", "SummaryBand", "GroupHeaderBand",
    "GroupFooterBand", "SubDetailBand", "ColumnHeaderBand", "OverlayBand", "ChildBand"};

// Report controllers
inline constexpr const char* SBRControllerNoValue = "A controller has no value";

// Export filters
inline constexpr const char* SBRFilterDescription = "Abstract non-working export filter";
inline constexpr const char* SBRFilterName = "Abstract filter";
// Points at the same literal as SBRExprVendor rather than holding a copy of its text.
inline constexpr const char* SBRFilterVendor = SBRExprVendor;
inline constexpr const char* SBRBandReportFile = "Band report file";

// Report generation: the progress form ("%1" is the percentage)
inline constexpr const char* SBRProgressCaption = "Printing progress";
// Has the same text as SBRCancel but is a separate constant, so either one can change without the
// other.
inline constexpr const char* SBRProgressCancel = "Cancel";
// Filled with QString::arg, not printf: arg(40) replaces %1 and gives "40%  Completed". The %
// right after the 1 is followed by spaces, so it is no marker and stays as written.
inline constexpr const char* SBRProgressCompleted = "%1%  Completed";
// Text printables: the caption of an expression printable without expression
inline constexpr const char* SBRNoExpression = "none";

// Shapes and pictures
inline constexpr const char* SBRNoPicture = "The field %s does not hold a picture that can be shown: %s";
// These lowercase reasons have the form of the last %s of SBRNoPicture, which follows a colon.
inline constexpr const char* SBRUnknownPictureFormat = "not a BMP, PNG, JPEG or GIF picture";
inline constexpr const char* SBRPictureCutShort = "a part of the picture runs past the end of its data";
// The %d is the memory limit in megabytes.
inline constexpr const char* SBRPictureTooLarge = "the picture would take more than %d MB of memory";

// PDF export
inline constexpr const char* SBRPdfFilterDescription = "PDF document filter";
inline constexpr const char* SBRPdfFilterName = "PDF document";

// Expression builder
inline constexpr const char* SBRBuilderCaption = "Expression Builder";
inline constexpr const char* SBRBuilderHeading = "Enter expression:";
inline constexpr const char* SBRBuilderInsertGroup = "Insert at cursor position";
// In Qt widget texts, & marks the next letter as the keyboard mnemonic and is not shown, so this
// reads "Database field" with D as its access key; && would show a literal ampersand.
inline constexpr const char* SBRBuilderDatabaseField = "&Database field";
inline constexpr const char* SBRBuilderFunction = "&Function";
inline constexpr const char* SBRBuilderVariable = "&Variable";
// Holds thirteen operator texts; the last three are words and the rest are symbols, with each
// two-character comparison a single entry.
inline constexpr const char* SBRBuilderOperators[] = {"+", "-", "*", "/", "=", "<", ">", "<>", "<=", ">=",
                                                       "Not", "And", "Or"};
// The mnemonic here is the t, not the first letter.
inline constexpr const char* SBRBuilderValidate = "Valida&te";
inline constexpr const char* SBRBuilderClear = "&Clear";
inline constexpr const char* SBROK = "OK";
inline constexpr const char* SBRCancel = "Cancel";
inline constexpr const char* SBRBuilderFieldGroup = "Insert database field in expression";
inline constexpr const char* SBRBuilderSelectDataset = "Select dataset";
inline constexpr const char* SBRBuilderAvailableFields = "Available fields";
inline constexpr const char* SBRBuilderFunctionGroup = "Select function";
inline constexpr const char* SBRBuilderCategory = "Category";
inline constexpr const char* SBRBuilderAllCategories = "All";
inline constexpr const char* SBRBuilderAvailableFunctions = "Available functions";
inline constexpr const char* SBRBuilderContinue = "Continue";
inline constexpr const char* SBRBuilderParamsGroup = "Enter parameters for function";
// The %d is the argument's number; the four Arg texts differ only in the kind of value they name.
inline constexpr const char* SBRBuilderArgNumeric = "Argument %d - numeric value";
inline constexpr const char* SBRBuilderArgText = "Argument %d - text Value";
inline constexpr const char* SBRBuilderArgLogical = "Argument %d - logical value";
inline constexpr const char* SBRBuilderArgValue = "Argument %d - value";
// Takes %d then %s: the parameter number, followed by its full stop, then what the parameter is
// for.
inline constexpr const char* SBRBuilderParamHeading = "Enter %d. parameter for %s";
inline constexpr const char* SBRBuilderVariableGroup = "Select variable";
inline constexpr const char* SBRBuilderValue = "Value :";
inline constexpr const char* SBRBuilderModifyVariables = "&Modify variables";
// Ends with a space, so a result appended straight after it stays apart from the colon;
// SBRBuilderError ends the same way.
inline constexpr const char* SBRBuilderNoErrors = "There are no errors. The result is : ";
inline constexpr const char* SBRBuilderError = "ERROR: ";
// Three separate dots rather than one ellipsis character, which keeps the text ASCII.
inline constexpr const char* SBREllipsis = "...";

// Variable editor
inline constexpr const char* SBREnvEditorCaption = "User Defined Functions Edtor";
inline constexpr const char* SBREnvEditorName = "Name";
inline constexpr const char* SBREnvEditorExpression = "Expression";
inline constexpr const char* SBREnvEditorLocal = "&Local defines";
inline constexpr const char* SBREnvEditorGlobal = "&Global defines";
inline constexpr const char* SBREnvEditorAdd = "&Add";
inline constexpr const char* SBREnvEditorEdit = "&Edit";
inline constexpr const char* SBREnvEditorDelete = "&Delete";
inline constexpr const char* SBREnvEditorClose = "Close";
inline constexpr const char* SBREnvEditorNewEntry = "New entry";
inline constexpr const char* SBREnvEditorNameLabel = "Name :";
inline constexpr const char* SBREnvEditorExpressionLabel = "Expression :";
// These carry & mnemonics, unlike SBROK and SBRCancel, which have none.
inline constexpr const char* SBREnvEditorOK = "&OK";
inline constexpr const char* SBREnvEditorCancel = "&Cancel";

// Text search
inline constexpr const char* SBRSearchCaption = "BandReport Preview : Text Search";
inline constexpr const char* SBRSearchFor = "Search for :";
inline constexpr const char* SBRSearchMatchCase = "Match Case";
inline constexpr const char* SBRSearchButton = "Search";

// Quick editors of the text and expression printables
inline constexpr const char* SBRLabelEditorCaption = "Text Settings";
inline constexpr const char* SBRExprEditorCaption = "Expression settings";
inline constexpr const char* SBREditorProperties = "Properties";
inline constexpr const char* SBREditorText = "Text";
inline constexpr const char* SBREditorExpression = "Expression";
inline constexpr const char* SBREditorWidth = "Width";
inline constexpr const char* SBREditorHeight = "Height";
inline constexpr const char* SBREditorAutosize = "Autosize";
inline constexpr const char* SBREditorStretch = "Stretch";
inline constexpr const char* SBREditorTransparent = "Transparent";
inline constexpr const char* SBREditorFormatMask = "Format mask";
inline constexpr const char* SBRLabelNamePrefix = "BRLABEL";
inline constexpr const char* SBRExprNamePrefix = "BREXPR";
inline constexpr const char* SBRLabelDescription = "Text Control";
inline constexpr const char* SBRExprDescription = "Expression Control";
// Ends with a space because SearchResultLines appends the page number directly, giving "Page 3"
// for page 3.
inline constexpr const char* SBRSearchPage = "Page ";
// This is the single line SearchResultLines returns when no page matched.
inline constexpr const char* SBRSearchNoMatch = "No matching text";

// Standard preview window
inline constexpr const char* SBRPreviewCaption = "Print Preview";
inline constexpr const char* SBRPreviewFit = "Fit";
// Has the same text as SBREditorWidth but is kept as its own constant.
inline constexpr const char* SBRPreviewWidth = "Width";
inline constexpr const char* SBRPreviewGoTo = "Go to";
inline constexpr const char* SBRPreviewFind = "Find";
inline constexpr const char* SBRPreviewSetup = "Setup";
inline constexpr const char* SBRPreviewPrint = "Print";
inline constexpr const char* SBRPreviewSave = "Save";
inline constexpr const char* SBRPreviewLoad = "Load";
inline constexpr const char* SBRPreviewClose = "&Close";
inline constexpr const char* SBRPreviewHintFit = "Zoom to fit";
inline constexpr const char* SBRPreviewHintWidth = "Zoom to width";
// A literal 100% with no format marker, shown exactly as it stands.
inline constexpr const char* SBRPreviewHint100 = "100%";
inline constexpr const char* SBRPreviewHintFirst = "First page";
inline constexpr const char* SBRPreviewHintPrevious = "Previous page";
inline constexpr const char* SBRPreviewHintNext = "Next page";
inline constexpr const char* SBRPreviewHintLast = "Last page";
inline constexpr const char* SBRPreviewHintGoTo = "Go to page";
inline constexpr const char* SBRPreviewHintFind = "Search for text";
inline constexpr const char* SBRPreviewHintSetup = "Printer setup";
inline constexpr const char* SBRPreviewHintPrint = "Print";
inline constexpr const char* SBRPreviewHintSave = "Save Report";
inline constexpr const char* SBRPreviewHintLoad = "Load Report";
inline constexpr const char* SBRPreviewHintClose = "Close preview";
inline constexpr const char* SBRPreviewThumbnails = "Thumbnails";
inline constexpr const char* SBRPreviewSearchResult = "Search result";
inline constexpr const char* SBRPreviewSearchText = "Search text";
inline constexpr const char* SBRPreviewPage = "Page";
inline constexpr const char* SBRPreviewOf = "of";
// The %d is the highest page number; the text always names 1 as the lowest.
inline constexpr const char* SBRPreviewSelectPage = "Select a page from 1 to %d";
inline constexpr const char* SBRPreviewGoToPrompt = "Go to page >>";
inline constexpr const char* SBRPreviewSaveCaption = "Save report";
inline constexpr const char* SBRPreviewLoadCaption = "Load report";
// The extension is given without a leading dot.
inline constexpr const char* SBRReportFileExtension = "BRP";
inline constexpr const char* SBRPreviewNoFile = "File does not exist";
