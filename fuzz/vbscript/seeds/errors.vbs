' On Error, the Err object and the numbers of common run-time errors.
Sub Try(code)
  On Error Resume Next
  Execute code
  WScript.Echo Err.Number & " " & Err.Description & " <- " & code
End Sub
Try "x = 1 / 0"
Try "x = 0 / 0"
Try "x = CInt(40000)"
Try "x = CLng(""abc"")"
Try "Dim a(2) : a(3) = 1"
Try "Dim a(2) : ReDim a(5)"
Try "Set o = Nothing : o.Foo"
Try "x = Null + 1 : y = Len(Null) : z = CStr(Null)"
Try "x = ""a"" * 2"
Try "Set o = 5"
Try "NoSuchSub 1"
Try "x = NoSuchFunc(1)"
Try "x = Chr(300)"
Try "x = Mid(""abc"", 0)"
Try "Set d = CreateObject(""No.Such.Thing"")"
Try "For Each x In 5 : Next"
Try "Err.Raise vbObjectError + 7, ""src"", ""custom"""
Try "Err.Raise 1234"
Try "x = Array(1)(1)"
Try "x = UBound(5)"
Try "x = Sqr(-1)"
Try "x = Log(0)"
Try "x = 10 ^ 400"
Try "Class K : Sub S(a) : End Sub : End Class : Set k = New K : k.S"

' Resume Next continues with the next statement, also after errors in callees
Function Fails() : Fails = 1 / 0 : WScript.Echo "not reached" : End Function
On Error Resume Next
v = 7
v = Fails()
WScript.Echo "v unchanged:", v, "err", Err.Number
Err.Clear
WScript.Echo "cleared:", Err.Number, "[" & Err.Description & "]"
Err.Number = 99 : Err.Description = "manual"
WScript.Echo Err.Number, Err.Description, Err
On Error GoTo 0
WScript.Echo "goto 0 clears:", Err.Number

' a handler in a procedure does not leak into its caller; errors raised inside
' a procedure without a handler reach the caller's handler
Sub Inner : Err.Raise 6 : End Sub
Sub Outer
  On Error Resume Next
  Inner
  WScript.Echo "outer caught", Err.Number, Err.Source
End Sub
Outer
Sub Handled
  On Error Resume Next
  x = 1 / 0
End Sub
Handled
WScript.Echo "after handled"

' an unhandled error ends the script with the host message
WScript.Echo "last line"
x = CDate("not a date")
WScript.Echo "never"
