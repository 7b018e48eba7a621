' ARGS: first second
' STDIN: typed
' The console runner's WScript object, MsgBox and InputBox.
WScript.Echo WScript.ScriptName, WScript.Arguments.Count, WScript.Arguments(0), WScript.Arguments.Item(1)
For Each a In WScript.Arguments : WScript.Echo "arg:", a : Next
WScript.Echo
WScript.Echo "multi", 1, True, 2.5
WScript.StdOut.WriteLine "stdout line"
WScript.StdOut.Write "no newline|"
WScript.Echo
r = MsgBox("a message box", vbOKCancel, "title")
WScript.Echo "MsgBox returned", r
t = InputBox("your name?", "title", "default")
WScript.Echo "InputBox returned", t
WScript.Sleep 1
WScript.Echo InStr(WScript.ScriptFullName, "wscript.vbs") > 0
WScript.Quit 3
WScript.Echo "not reached"
