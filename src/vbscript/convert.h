// Text <-> number and date conversions with VBScript's rules (US locale).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvo::vbs {

// A numeric string as IsNumeric/CDbl accept it: blanks around, sign, digits,
// one decimal point, exponent, or &H / &O literals.
bool ParseNumber(std::string_view s, double& out);
// A date/time text: "M/D/YYYY", "YYYY-MM-DD", "h:mm[:ss] [AM|PM]", month
// names ("January 5, 2020", "5 Jan 2020") or a date followed by a time.
bool ParseDate(std::string_view s, double& out);

struct DateParts {
  int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
  int weekday = 7;  // 1 = Sunday
};
// Days since 1899-12-30 (the OLE date origin) of a civil date; month and day
// may run outside their range and carry over, as DateSerial does.
double DateSerialValue(int year, int month, int day);
double TimeSerialValue(int hour, int minute, int second);
DateParts SplitDate(double d);
bool ValidDateValue(double d);

std::string FormatDate(double d);                // CStr of a Date
std::string FormatDateOnly(double d);            // "M/D/YYYY"
std::string FormatTimeOnly(double d, bool seconds = true);  // "h:mm:ss AM"
std::string FormatCurrency(int64_t scaled);      // CStr of a Currency

}  // namespace tarvo::vbs
