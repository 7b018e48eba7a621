// The script errors: each number with its name and VBScript's own text, in
// one list. Code names an error as kErr<Name>; ErrorText(number) gives the
// text a script sees in Err.Description.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarvo::vbs {

// Every script error as one entry X(name, number, text); the list is expanded twice below, into
// the ErrorNumber enum and into the cases of ErrorText, so adding an error takes one line here and
// keeps both in step. Numbers must stay unique: each one becomes a case label, and a repeated
// number would not compile. A text may repeat, as "Out of memory" does for 7 and 1001. The last
// entry has no trailing backslash, which ends the macro.
#define TARVO_VBS_ERRORS(X) \
  X(ReturnWithoutGoSub, 3, "Return without GoSub") \
  X(InvalidCall, 5, "Invalid procedure call or argument") \
  X(Overflow, 6, "Overflow") \
  X(OutOfMemory, 7, "Out of memory") \
  X(SubscriptOutOfRange, 9, "Subscript out of range") \
  X(ArrayLocked, 10, "This array is fixed or temporarily locked") \
  X(DivisionByZero, 11, "Division by zero") \
  X(TypeMismatch, 13, "Type mismatch") \
  X(OutOfStringSpace, 14, "Out of string space") \
  X(CantPerformOperation, 17, "Can't perform requested operation") \
  X(OutOfStackSpace, 28, "Out of stack space") \
  X(ProcedureNotDefined, 35, "Sub or Function not defined") \
  X(DllLoad, 48, "Error in loading DLL") \
  X(Internal, 51, "Internal error") \
  X(BadFileNameOrNumber, 52, "Bad file name or number") \
  X(FileNotFound, 53, "File not found") \
  X(BadFileMode, 54, "Bad file mode") \
  X(FileAlreadyOpen, 55, "File already open") \
  X(DeviceIo, 57, "Device I/O error") \
  X(FileExists, 58, "File already exists") \
  X(DiskFull, 61, "Disk full") \
  X(PastEnd, 62, "Input past end of file") \
  X(TooManyFiles, 67, "Too many files") \
  X(DeviceUnavailable, 68, "Device unavailable") \
  X(Permission, 70, "Permission denied") \
  X(DiskNotReady, 71, "Disk not ready") \
  X(RenameAcrossDrives, 74, "Can't rename with different drive") \
  X(PathFileAccess, 75, "Path/File access error") \
  X(PathNotFound, 76, "Path not found") \
  X(ObjectNotSet, 91, "Object variable not set") \
  X(ForNotInitialized, 92, "For loop not initialized") \
  X(InvalidUseOfNull, 94, "Invalid use of Null") \
  X(TemporaryFile, 322, "Can't create necessary temporary file") \
  X(ObjectRequired, 424, "Object required") \
  X(CannotCreateObject, 429, "ActiveX component can't create object") \
  X(NoAutomation, 430, "Class doesn't support Automation") \
  X(AutomationNameNotFound, 432, "File name or class name not found during Automation operation") \
  X(NoSuchMember, 438, "Object doesn't support this property or method") \
  X(Automation, 440, "Automation error") \
  X(ActionNotSupported, 445, "Object doesn't support this action") \
  X(NamedArgumentsNotSupported, 446, "Object doesn't support named arguments") \
  X(LocaleNotSupported, 447, "Object doesn't support current locale setting") \
  X(NamedArgumentNotFound, 448, "Named argument not found") \
  X(ArgumentNotOptional, 449, "Argument not optional") \
  X(WrongArgumentCount, 450, "Wrong number of arguments or invalid property assignment") \
  X(NotACollection, 451, "Object not a collection") \
  X(DllFunctionNotFound, 453, "Specified DLL function not found") \
  X(CodeResourceLock, 455, "Code resource lock error") \
  X(KeyExists, 457, "This key is already associated with an element of this collection") \
  X(UnsupportedAutomationType, 458, "Variable uses an Automation type not supported in VBScript") \
  X(RemoteServerUnavailable, 462, "The remote server machine does not exist or is unavailable") \
  X(InvalidPicture, 481, "Invalid picture") \
  X(VariableUndefined, 500, "Variable is undefined") \
  X(IllegalAssignment, 501, "Illegal assignment") \
  X(NotSafeForScripting, 502, "Object not safe for scripting") \
  X(NotSafeForInitializing, 503, "Object not safe for initializing") \
  X(NotSafeForCreating, 504, "Object not safe for creating") \
  X(InvalidReference, 505, "Invalid or unqualified reference") \
  X(ClassNotDefined, 506, "Class not defined") \
  X(Exception, 507, "An exception occurred") \
  X(CompileOutOfMemory, 1001, "Out of memory") \
  X(Syntax, 1002, "Syntax error") \
  X(ExpectedColon, 1003, "Expected ':'") \
  X(ExpectedLParen, 1005, "Expected '('") \
  X(ExpectedRParen, 1006, "Expected ')'") \
  X(ExpectedRBracket, 1007, "Expected ']'") \
  X(ExpectedIdentifier, 1010, "Expected identifier") \
  X(ExpectedEquals, 1011, "Expected '='") \
  X(ExpectedIf, 1012, "Expected 'If'") \
  X(ExpectedTo, 1013, "Expected 'To'") \
  X(ExpectedEnd, 1014, "Expected 'End'") \
  X(ExpectedFunction, 1015, "Expected 'Function'") \
  X(ExpectedSub, 1016, "Expected 'Sub'") \
  X(ExpectedThen, 1017, "Expected 'Then'") \
  X(ExpectedWend, 1018, "Expected 'Wend'") \
  X(ExpectedLoop, 1019, "Expected 'Loop'") \
  X(ExpectedNext, 1020, "Expected 'Next'") \
  X(ExpectedCase, 1021, "Expected 'Case'") \
  X(ExpectedSelect, 1022, "Expected 'Select'") \
  X(ExpectedExpression, 1023, "Expected expression") \
  X(ExpectedStatement, 1024, "Expected statement") \
  X(ExpectedEndOfStatement, 1025, "Expected end of statement") \
  X(ExpectedIntegerConstant, 1026, "Expected integer constant") \
  X(ExpectedWhileOrUntil, 1027, "Expected 'While' or 'Until'") \
  X(ExpectedWhileUntilOrEnd, 1028, "Expected 'While', 'Until' or end of statement") \
  X(ExpectedWith, 1029, "Expected 'With'") \
  X(IdentifierTooLong, 1030, "Identifier too long") \
  X(InvalidNumber, 1031, "Invalid number") \
  X(InvalidCharacter, 1032, "Invalid character") \
  X(UnterminatedString, 1033, "Unterminated string constant") \
  X(UnterminatedComment, 1034, "Unterminated comment") \
  X(InvalidMe, 1037, "Invalid use of 'Me' keyword") \
  X(LoopWithoutDo, 1038, "'loop' without 'do'") \
  X(InvalidExit, 1039, "Invalid 'exit' statement") \
  X(InvalidForVariable, 1040, "Invalid 'for' loop control variable") \
  X(NameRedefined, 1041, "Name redefined") \
  X(MustBeFirstStatement, 1042, "Must be first statement on the line") \
  X(AssignToNonByVal, 1043, "Cannot assign to non-ByVal argument") \
  X(ParenthesesCallingSub, 1044, "Cannot use parentheses when calling a Sub") \
  X(ExpectedLiteralConstant, 1045, "Expected literal constant") \
  X(ExpectedIn, 1046, "Expected 'In'") \
  X(ExpectedClass, 1047, "Expected 'Class'") \
  X(MustBeInClass, 1048, "Must be defined inside a Class") \
  X(ExpectedLetSetGet, 1049, "Expected Let or Set or Get in property declaration") \
  X(ExpectedProperty, 1050, "Expected 'Property'") \
  X(InconsistentPropertyArguments, 1051, "Number of arguments must be consistent across properties specification") \
  X(MultipleDefaults, 1052, "Cannot have multiple default property/method in a Class") \
  X(InitTerminateArguments, 1053, "Class initialize or terminate do not have arguments") \
  X(PropertyLetSetArgument, 1054, "Property set or let must have at least one argument") \
  X(UnexpectedNext, 1055, "Unexpected 'Next'") \
  X(DefaultOnProcedures, 1056, "'Default' can be specified only on 'Property' or 'Function' or 'Sub'") \
  X(DefaultMustBePublic, 1057, "'Default' specification must also specify 'Public'") \
  X(DefaultOnPropertyGet, 1058, "'Default' specification can only be on Property Get") \
  X(RegexSyntax, 5017, "Syntax error in regular expression") \
  X(RegexQuantifier, 5018, "Unexpected quantifier") \
  X(RegexExpectedBracket, 5019, "Expected ']' in regular expression") \
  X(RegexExpectedParen, 5020, "Expected ')' in regular expression") \
  X(RegexRange, 5021, "Invalid range in character set") \
  X(ElementNotFound, 32811, "Element not found")

// The enumerators are the list's numbers themselves, so kErrTypeMismatch is 13 and
// kErrWrongArgumentCount is 450; because the underlying type is int32_t, they pass straight into
// ScriptError numbers and ErrorInfo::number with no conversion.
enum ErrorNumber : int32_t {
// Each entry turns into one enumerator with the kErr prefix, e.g. X(Overflow, 6, "Overflow")
// becomes kErrOverflow = 6; the trailing comma after the last one is allowed in an enum.
#define TARVO_VBS_ERROR_NAME(name, number, text) kErr##name = number,
  // The whole list goes in here, one enumerator per entry, and the helper macro is removed right
  // after so its name does not leak to includers.
  TARVO_VBS_ERRORS(TARVO_VBS_ERROR_NAME)
#undef TARVO_VBS_ERROR_NAME
};

// VBScript's standard text for an error number ("Type mismatch", ...), or
// "Unknown runtime error" for numbers without one.
inline std::string_view ErrorText(int32_t number) {
  // A switch over the list's numbers; a number found in the list returns its text, and anything
  // else, negative numbers included, leaves the switch and reaches the fallback below.
  switch (number) {
// Each entry becomes "case number: return text;". The text is a string literal with static
// storage, so the returned string_view stays valid for the life of the program and may be kept.
#define TARVO_VBS_ERROR_TEXT(name, number, text) \
  case number: return text;
    // Expands the list into cases, e.g. 13 returns "Type mismatch" and 1002 returns "Syntax
    // error".
    TARVO_VBS_ERRORS(TARVO_VBS_ERROR_TEXT)
#undef TARVO_VBS_ERROR_TEXT
  }
  // Reached for numbers missing from the list, such as 0 or a script's own Err.Raise number.
  return "Unknown runtime error";
}

}  // namespace tarvo::vbs
