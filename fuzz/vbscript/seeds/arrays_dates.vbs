' Arrays and dates.
Dim a(2), m(1, 2), d(), e
a(0) = "x" : a(2) = 3
WScript.Echo UBound(a), LBound(a), IsEmpty(a(1)), UBound(m, 1), UBound(m, 2), LBound(m, 2)
m(1, 2) = "corner" : WScript.Echo m(1, 2)
ReDim d(3) : d(3) = "last" : ReDim Preserve d(5) : WScript.Echo UBound(d), d(3), IsEmpty(d(5))
ReDim Preserve d(1) : WScript.Echo UBound(d)
ReDim d(2, 2) : d(2, 2) = 9 : ReDim Preserve d(2, 4) : WScript.Echo d(2, 2), UBound(d, 2)
e = Array(1, "two", 3.5) : WScript.Echo UBound(e), e(1), TypeName(e), Join(e, "/")
Dim c : c = e : c(0) = "changed" : WScript.Echo "copy semantics:", e(0), c(0)
Sub SetFirst(arr) : arr(0) = "by ref" : End Sub
SetFirst e : WScript.Echo e(0)
s = Split("a,b,,c", ",") : WScript.Echo UBound(s), s(2) = "", s(3)
s = Split("a b c") : WScript.Echo UBound(s), Join(s, "")
s = Split("a,b,c", ",", 2) : WScript.Echo UBound(s), s(1)
s = Split("aXbxc", "x", -1, 1) : WScript.Echo UBound(s)
s = Split("") : WScript.Echo UBound(s)
WScript.Echo Join(Filter(Array("apple", "banana", "cherry"), "an")), Join(Filter(Array("apple", "banana"), "AN", False, 1)), Join(Filter(Array("ab", "cd"), "a", False))
Erase a : WScript.Echo UBound(a), IsEmpty(a(0))
Erase d : On Error Resume Next : x = UBound(d) : WScript.Echo "erased dynamic:", Err.Number : On Error GoTo 0
f = Array(Array(1, 2), Array(3, 4)) : WScript.Echo f(1)(0)
WScript.Echo UBound(Array()), IsArray(Array())

' Dates
dt = #3/15/2024 14:30:45#
WScript.Echo Year(dt), Month(dt), Day(dt), Hour(dt), Minute(dt), Second(dt), Weekday(dt), Weekday(dt, vbMonday)
WScript.Echo DateSerial(2024, 2, 30), DateSerial(2024, 13, 1), DateSerial(99, 1, 1), TimeSerial(25, 0, 0), TimeSerial(1, 90, 0)
WScript.Echo DateAdd("d", 1, #1/31/2024#), DateAdd("m", 1, #1/31/2024#), DateAdd("yyyy", -1, #2/29/2024#), DateAdd("h", 36, #1/1/2024#), DateAdd("n", -1, #1/1/2024#), DateAdd("q", 1, #11/30/2023#), DateAdd("ww", 2, #1/1/2024#)
WScript.Echo DateDiff("d", #1/1/2024#, #3/1/2024#), DateDiff("m", #1/31/2024#, #2/1/2024#), DateDiff("yyyy", #12/31/2023#, #1/1/2024#), DateDiff("h", #1/1/2024 23:59#, #1/2/2024 0:01#), DateDiff("s", #1/1/2024#, #1/1/2024 0:01:01#), DateDiff("w", #1/1/2024#, #1/20/2024#), DateDiff("ww", #1/6/2024#, #1/7/2024#), DateDiff("d", #3/1/2024#, #1/1/2024#)
WScript.Echo DatePart("yyyy", dt), DatePart("q", dt), DatePart("y", dt), DatePart("ww", dt), DatePart("w", dt), DatePart("n", dt)
WScript.Echo DateValue("March 5, 2021"), TimeValue("3:04:05 PM"), CDate("1 Jan 2020"), MonthName(2), MonthName(2, True), WeekdayName(1), WeekdayName(2, True)
WScript.Echo FormatDateTime(dt, vbLongDate), "|", FormatDateTime(dt, vbShortDate), "|", FormatDateTime(dt, vbLongTime), "|", FormatDateTime(dt, vbShortTime), "|", FormatDateTime(dt)
WScript.Echo CDbl(#1/1/1900#), CDbl(#12/30/1899#), CDate(2.5), TypeName(Now), Now > #1/1/2020#, Date <= Now, Time < 1, Timer >= 0
WScript.Echo dt + 1, dt - 1, Int(dt), CDate(Int(dt)) = DateValue(dt)
