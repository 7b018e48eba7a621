' Execute, ExecuteGlobal and Eval with VBScript's scope rules.
Dim g : g = "global"
Sub Local1
  Dim g : g = "local"
  Execute "g = g & ""+exec"""
  WScript.Echo "Execute sees locals:", g
  ExecuteGlobal "g = g & ""+global"""
  WScript.Echo "ExecuteGlobal leaves locals:", g
  WScript.Echo "Eval sees locals:", Eval("g & ""?""")
End Sub
Local1
WScript.Echo "global now:", g
ExecuteGlobal "Function Added(x) : Added = x * 10 : End Function"
WScript.Echo "defined later:", Added(4)
ExecuteGlobal "Dim later : later = 5"
WScript.Echo "new global:", later
Execute "newvar = 3"
WScript.Echo "implicit:", newvar
WScript.Echo Eval("g = ""global+global""")
Class Box
  Private v
  Sub Class_Initialize : v = 1 : End Sub
  Function Get1 : Get1 = Eval("v + 1") : End Function
End Class
Set b = New Box : WScript.Echo "Eval in a method sees fields:", b.Get1()
ExecuteGlobal "Class Made : Public N : End Class"
Set mm = New Made : mm.N = 8 : WScript.Echo "class from ExecuteGlobal:", mm.N
