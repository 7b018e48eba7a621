' A console script for `tarvo-cli vbs examples/hello.vbs [NAME]...`
Option Explicit
Dim who, d, k
If WScript.Arguments.Count > 0 Then who = WScript.Arguments(0) Else who = "world"
WScript.Echo "Hello, " & who & "!"

Set d = CreateObject("Scripting.Dictionary")
For Each k In Split("0100 0110 0200 0210 0800")
  d(k) = Left(k, 2) = "08"
Next
For Each k In d.Keys
  If d(k) Then WScript.Echo k, "network management" Else WScript.Echo k, "financial"
Next
WScript.Echo "sum of 1..10 =", SumTo(10), "; 0x" & Hex(&HBEEF)
WScript.Quit 0

Function SumTo(n)
  Dim i
  For i = 1 To n : SumTo = SumTo + i : Next
End Function
