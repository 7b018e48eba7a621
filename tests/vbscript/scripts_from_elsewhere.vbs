' Habits of scripts written on the other platform, each as it behaves there.
Option Explicit
Dim fso, base, f, ts, line, n

' Numbers print with at most 15 digits after the point, else in E notation.
WScript.Echo 1/24, 1/3, 0.05, 1/30, 123456789012345678, 1E20, 1.5E-7, -1/24
' Halves round away from zero.
WScript.Echo FormatNumber(2.25, 1), FormatNumber(-0.5, 0), FormatNumber(0.125, 2), FormatNumber(2.5, 0)
WScript.Echo FormatCurrency(2.345), FormatPercent(0.12345, 2), FormatNumber(999.995, 2), FormatNumber(0.004, 2)
' The date 0 is a time; long differences keep their value.
WScript.Echo CDate(0), CDate(0.5), CDate(1)
n = DateDiff("s", #1/1/1900#, #1/1/2100#)
WScript.Echo n, TypeName(n), TypeName(DateDiff("d", #1/1/1900#, #1/1/2100#))
' Year first when the first number cannot be a month or a day.
WScript.Echo CDate("100/10/04"), CDate("99/12/31"), CDate("2004/10/04"), CDate("04/10/04"), CDate("1/2/03")
' %uXXXX escapes.
line = Unescape("%u0041%42%u00e9x%u20AC%zz%u12")
WScript.Echo Len(line), Left(line, 2), Asc(Mid(line, 3, 1)), Mid(line, 4)
' A statement after the header of a procedure.
Sub Greet(who) : WScript.Echo "hello " & who : End Sub
Function Twice(x): Twice = 2 * x
End Function
Greet "there"
WScript.Echo Twice(21)

' "\" separates folders in the file objects, unless a name holds it.
Set fso = CreateObject("Scripting.FileSystemObject")
base = fso.GetSpecialFolder(2) & "/vbs_elsewhere_" & fso.GetTempName()
fso.CreateFolder base
fso.CreateFolder base & "\sub"
Set ts = fso.CreateTextFile(base & "\sub\x.csv")
ts.WriteLine "a,b"
ts.WriteBlankLines 1
ts.Write "c,d" & vbLf & "e,f"
ts.Close
WScript.Echo fso.FileExists(base & "/sub/x.csv"), fso.FolderExists(base & "\sub"), fso.GetFile(base & "\sub\x.csv").Size
' Lines end in CR LF; reading takes LF alone too.
Set ts = fso.OpenTextFile(base & "/sub/x.csv")
line = ts.ReadAll
ts.Close
WScript.Echo Replace(Replace(line, vbCr, "<CR>"), vbLf, "<LF>")
Set ts = fso.OpenTextFile(base & "\sub\x.csv")
Do Until ts.AtEndOfStream
  WScript.Echo "[" & ts.ReadLine & "]"
Loop
ts.Close
' A file whose name holds a backslash is used as it is named.
CreateObject("WScript.Shell").Run "/bin/sh -c ""printf 12345 > '" & base & "/odd\name.txt'""", 0, True
WScript.Echo fso.FileExists(base & "/odd\name.txt"), fso.GetFile(base & "/odd\name.txt").Size, fso.GetFolder(base).Files.Count
' A folder's size counts its subfolders.
WScript.Echo fso.GetFolder(base).Size, fso.GetFolder(base & "\sub").Size
fso.DeleteFolder base
WScript.Echo fso.FolderExists(base)

' The standard streams, through WScript and through the file-system object;
' a prompt reads the same input.
' STDIN: one two three four
WScript.StdOut.WriteLine "got " & WScript.StdIn.ReadLine
WScript.Echo "prompt answer: " & InputBox("ask")
Set ts = fso.GetStandardStream(0)
Do Until ts.AtEndOfStream
  WScript.StdOut.Write "rest " & ts.ReadLine & vbLf
Loop
WScript.CreateObject("Scripting.FileSystemObject").GetStandardStream(1).WriteLine "via WScript.CreateObject"
On Error Resume Next
fso.GetStandardStream 3
WScript.Echo "stream 3", Err.Number
Err.Clear
WScript.StdIn.WriteLine "no"
WScript.Echo "writing input", Err.Number
