' Built-in functions: conversion, inspection, strings, maths.
WScript.Echo CStr(1.5), CStr(-0.25), CStr(1E+20), CStr(1/3), CStr(100000000000000), CStr(1E15), CStr(0.00001)
WScript.Echo CInt(2.5), CInt(3.5), CInt(-2.5), CLng("12"), CDbl("1.5e3"), CBool("true"), CBool(0), CBool(-3)
WScript.Echo CByte(255), TypeName(CByte(1)), CCur("3.14159"), TypeName(CCur(1)), CDate("2020-01-31")
WScript.Echo CSng(1.25), TypeName(CSng(1)), CDbl(True), CLng(" &HFF "), CInt("  42  ")
WScript.Echo Hex(255), Hex(-1), Hex(CLng(-1)), Hex(65536), Oct(8), Oct(-1), Hex(Null) & "|"
WScript.Echo Asc("A"), AscB("a"), Chr(65) & ChrB(66) & ChrW(67), Len(Chr(0)), Asc(Chr(233))
WScript.Echo IsEmpty(Empty), IsEmpty(""), IsNull(Null), IsNumeric("12.5"), IsNumeric("1e5"), IsNumeric("abc"), IsNumeric(Empty), IsNumeric(" 7 ")
WScript.Echo IsArray(Array()), IsObject(Nothing), IsDate("1/31/2020"), IsDate("2/30/2020"), IsDate(#1/1/2000#), IsDate(5)
WScript.Echo TypeName(Empty), TypeName(Null), TypeName(1), TypeName(""), TypeName(Nothing), TypeName(Array()), TypeName(CCur(1))
WScript.Echo VarType(Empty), VarType(Null), VarType(1), VarType(100000), VarType(1.5), VarType("s"), VarType(True), VarType(Array()), VarType(Now), VarType(CByte(1))
WScript.Echo Len("hello"), Len(12345), Left("hello", 2), Right("hello", 3), Mid("hello", 2, 3), Mid("hello", 4), Mid("hello", 9) & "|", Left("ab", 9)
WScript.Echo InStr("hello", "l"), InStr(4, "hello", "l"), InStr("hello", "z"), InStr("Hello", "h"), InStr(1, "Hello", "h", 1), InStr("abc", ""), InStrRev("hello", "l"), InStrRev("hello", "l", 3)
WScript.Echo Replace("a-b-c", "-", "+"), Replace("a-b-c", "-", "", 1, 1), Replace("aXbxc", "x", "_", 1, -1, vbTextCompare), Replace("abcabc", "b", "B", 3)
WScript.Echo "[" & Trim("  a b  ") & "][" & LTrim("  a ") & "][" & RTrim(" a  ") & "]", UCase("abC1"), LCase("ABc")
WScript.Echo "[" & Space(3) & "]", String(3, "xy"), String(2, 65), StrComp("a", "B"), StrComp("a", "B", 1), StrComp("b", "a"), StrComp("a", "a"), StrReverse("abc")
WScript.Echo LenB("abc"), LeftB("abc", 2), MidB("abcd", 2, 2), RightB("abc", 1)
WScript.Echo Abs(-5), Abs(-2.5), Int(-2.5), Fix(-2.5), Int(2.7), Fix(2.7), Round(2.5), Round(3.5), Round(-2.5), Round(1.2345, 2)
WScript.Echo Sgn(-3), Sgn(0), Sgn(2.5), Sqr(16), Exp(0), Log(Exp(2)), Atn(1) * 4, Sin(0), Cos(0), Tan(0)
WScript.Echo FormatNumber(1234567.891), FormatNumber(-0.5, 1), FormatNumber(0.5, 2, 0), FormatNumber(1234.5, 0, , , 0), FormatNumber(-3, 2, , -1)
WScript.Echo FormatCurrency(1234.5), FormatPercent(0.256), FormatPercent(1, 0)
Randomize 1
r = Rnd : WScript.Echo r >= 0 And r < 1, Rnd(0) = r, TypeName(r)
a = Rnd(-1) : b = Rnd : c = Rnd(-1) : d = Rnd : WScript.Echo "repeatable with a negative seed:", a = c And b = d
WScript.Echo Escape("a b&c"), Unescape("a%20b"), RGB(1, 2, 3), ScriptEngine
WScript.Echo Eval("1 + 2 * 3"), Eval("Len(""abc"") = 3")
